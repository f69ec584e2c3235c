#pragma once

#include "MetalOscillatorBank.h"
#include "TriggerInputs.h"

namespace korvo {

// Closed (mode 0) and open (mode 1) hi-hat, filtering the bank's sum.
struct HiHatVoice {
    bool active = false;

    void prepare(double sampleRate, MetalOscillatorBank& bank, int mode);
    void trigger(const TriggerInputs& in);
    float render(double bankSample);
    void choke(); // clears the envelope values
};

} // namespace korvo
