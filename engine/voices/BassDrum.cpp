#include "BassDrum.h"

namespace korvo {

// Silent until the model is filled in.
void BassDrumVoice::prepare(double) { active = false; }
void BassDrumVoice::trigger(const TriggerInputs&) {}
float BassDrumVoice::render() { return 0.0f; }

} // namespace korvo
