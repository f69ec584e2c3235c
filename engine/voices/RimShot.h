#pragma once

#include "TriggerInputs.h"

namespace korvo {

// Rim shot.
struct RimShotVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
};

} // namespace korvo
