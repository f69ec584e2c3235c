#include "RimShot.h"

namespace korvo {

// Silent until the model is filled in.
void RimShotVoice::prepare(double) { active = false; }
void RimShotVoice::trigger(const TriggerInputs&) {}
float RimShotVoice::render() { return 0.0f; }

} // namespace korvo
