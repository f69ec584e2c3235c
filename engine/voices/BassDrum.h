#pragma once

#include "TriggerInputs.h"

namespace korvo {

// Bridged-T resonator bass drum.
struct BassDrumVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
};

} // namespace korvo
