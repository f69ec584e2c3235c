#pragma once

#include "TriggerInputs.h"

namespace korvo {

// Maracas.
struct MaracasVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
};

} // namespace korvo
