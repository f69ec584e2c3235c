#include "Maracas.h"

namespace korvo {

// Silent until the model is filled in.
void MaracasVoice::prepare(double) { active = false; }
void MaracasVoice::trigger(const TriggerInputs&) {}
float MaracasVoice::render() { return 0.0f; }

} // namespace korvo
