#pragma once

#include "TriggerInputs.h"

namespace korvo {

// Two-mode snare drum with rectified noise snappy.
struct SnareDrumVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
};

} // namespace korvo
