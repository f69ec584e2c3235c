#include "Cowbell.h"

namespace korvo {

// Silent until the model is filled in.
void CowbellVoice::prepare(double, MetalOscillatorBank&) { active = false; }
void CowbellVoice::trigger(const TriggerInputs&) {}
float CowbellVoice::render() { return 0.0f; }

} // namespace korvo
