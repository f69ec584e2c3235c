#pragma once

#include "BandPassResonator.h"
#include "BiquadHighPass.h"
#include "MetalOscillatorBank.h"
#include "OnePoleHighPass.h"
#include "OnePoleLowPass.h"
#include "QuietCounter.h"
#include "ThirdOrderFilter.h"
#include "TriggerInputs.h"

#include <array>

namespace korvo {

// Cymbal: the bank's sum through two saturated third-order band-passes into
// filtered paths, each under its own envelope: a slow main body (g) and two
// bright transients (h0, h1) of fixed length.
struct CymbalVoice {
    // Input band-passes as analog prototypes; the low one peaks near 2.94 kHz,
    // the high one near 7.1 kHz.
    static constexpr AnalogThirdOrder kLowInput{-2.8218391040000003e-07, -0.00031652000000000004,
                                                9.7709000815104021e-13, 2.93950369664e-07, 0.00089487820000000006};
    static constexpr AnalogThirdOrder kHighInput{-3.0307200000000006e-08, -8.2e-05, 6.9659583840000015e-14,
                                                 5.0521732800000008e-08, 0.00037099300000000002};

    bool active = false;
    QuietCounter quiet;
    double rate = 44100.0;
    MetalOscillatorBank* bank = nullptr;

    ThirdOrderFilter lowInput, highInput;
    BandPassResonator ring1, ring2; // resonant, follow the tuning
    OnePoleHighPass edgeHighPass;
    BiquadHighPass brightHighPass;
    BandPassResonator brightBandPass;
    std::array<OnePoleLowPass, 2> brightLowPasses{};
    std::array<OnePoleLowPass, 2> bodyLowPasses{};
    BiquadHighPass airHighPass;
    OnePoleLowPass airLowPass;
    OnePoleHighPass clangHighPass;
    std::array<OnePoleLowPass, 2> clangLowPasses{};
    BiquadHighPass outHighPass;
    OnePoleHighPass finalHighPass;

    double g = 0.0, gTarget = 0.0, gAttackCoef = 0.0, gStep = 0.0;
    double h0 = 0.0, k0 = 1.0, h1 = 0.0, k1 = 1.0;

    void prepare(double sampleRate, MetalOscillatorBank& sharedBank);
    // Also retunes the shared bank, and with it every metallic voice.
    void trigger(const TriggerInputs& in);
    float render(double bankSample);
    // Up to n samples on the bank's samples while the voice sounds; returns how many.
    int renderBlock(const double* bankSamples, float* out, int n);

  private:
    // One sample; render and renderBlock share it.
    float next(double bankSample);

    void tuneRings(double ratio);
};

} // namespace korvo
