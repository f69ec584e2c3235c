#include "HandClap.h"

namespace korvo {

// Silent until the model is filled in.
void HandClapVoice::prepare(double) { active = false; }
void HandClapVoice::trigger(const TriggerInputs&) {}
float HandClapVoice::render() { return 0.0f; }

} // namespace korvo
