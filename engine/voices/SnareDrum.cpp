#include "SnareDrum.h"

namespace korvo {

// Silent until the model is filled in.
void SnareDrumVoice::prepare(double) { active = false; }
void SnareDrumVoice::trigger(const TriggerInputs&) {}
float SnareDrumVoice::render() { return 0.0f; }

} // namespace korvo
