#pragma once

#include "TriggerInputs.h"

namespace korvo {

// Shared model of the three toms (kind 0) and the three congas (kind 1).
struct TomCongaVoice {
    bool active = false;

    // voice is the engine voice index, 2..7.
    void prepare(double sampleRate, int voice);
    void trigger(const TriggerInputs& in);
    float render();
};

} // namespace korvo
