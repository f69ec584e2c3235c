#include "Claves.h"

namespace korvo {

// Silent until the model is filled in.
void ClavesVoice::prepare(double) { active = false; }
void ClavesVoice::trigger(const TriggerInputs&) {}
float ClavesVoice::render() { return 0.0f; }

} // namespace korvo
