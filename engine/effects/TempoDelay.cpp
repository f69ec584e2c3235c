#include "TempoDelay.h"

namespace korvo {

// Silent until the delay is filled in.
void TempoDelay::prepare(double) { pingPong = false; }
void TempoDelay::refresh(const DelaySettings& s) { pingPong = s.pingPong; }
float TempoDelay::process(float) { return 0.0f; }
void TempoDelay::processPingPong(float, float& left, float& right) { left = right = 0.0f; }

} // namespace korvo
