#pragma once

#include "MetalOscillatorBank.h"
#include "TriggerInputs.h"

namespace korvo {

// Cymbal: the bank's sum through two saturated band-passes into enveloped paths.
struct CymbalVoice {
    bool active = false;

    void prepare(double sampleRate, MetalOscillatorBank& bank);
    void trigger(const TriggerInputs& in);
    float render(double bankSample);
};

} // namespace korvo
