#pragma once

#include "TriggerInputs.h"

namespace korvo {

// Hand clap: three noise bursts and a tail.
struct HandClapVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
};

} // namespace korvo
