#pragma once

#include "MetalOscillatorBank.h"
#include "TriggerInputs.h"

namespace korvo {

// Cowbell: two of the bank's oscillators as plain squares, filtered and shaped.
struct CowbellVoice {
    bool active = false;

    void prepare(double sampleRate, MetalOscillatorBank& bank);
    void trigger(const TriggerInputs& in);
    float render();
};

} // namespace korvo
