#include "Cymbal.h"

namespace korvo {

// Silent until the model is filled in.
void CymbalVoice::prepare(double, MetalOscillatorBank&) { active = false; }
void CymbalVoice::trigger(const TriggerInputs&) {}
float CymbalVoice::render(double) { return 0.0f; }

} // namespace korvo
