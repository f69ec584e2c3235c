#include "TomConga.h"

namespace korvo {

// Silent until the model is filled in.
void TomCongaVoice::prepare(double, int) { active = false; }
void TomCongaVoice::trigger(const TriggerInputs&) {}
float TomCongaVoice::render() { return 0.0f; }

} // namespace korvo
