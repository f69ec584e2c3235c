#include "HiHat.h"

namespace korvo {

// Silent until the model is filled in.
void HiHatVoice::prepare(double, MetalOscillatorBank&, int) { active = false; }
void HiHatVoice::trigger(const TriggerInputs&) {}
float HiHatVoice::render(double) { return 0.0f; }
void HiHatVoice::choke() {}

} // namespace korvo
