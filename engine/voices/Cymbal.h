#pragma once

#include "BandPassResonator.h"
#include "BiquadHighPass.h"
#include "MetalOscillatorBank.h"
#include "MetalVca.h"
#include "OnePoleHighPass.h"
#include "OnePoleLowPass.h"
#include "QuietCounter.h"
#include "ThirdOrderFilter.h"
#include "TriggerInputs.h"
#include "math/Tanh.h"

#include <array>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace korvo {

namespace cymbal {

constexpr double kRing1 = 2944.0;
constexpr double kRing2 = 3265.0;
constexpr double kRingScale = 1.0055;
constexpr double kSaturation = 14.0;
constexpr double kTarget = 4.0;

} // namespace cymbal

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
    // One sample, for the engine's loops that run the voices side by side.
    float next(double bankSample);

  private:
    void tuneRings(double ratio);
};

[[gnu::always_inline]] inline float CymbalVoice::next(double bankSample) {
    using namespace cymbal;
    const double c = kSaturation * fast::tanh(lowInput.process(bankSample) * (1.0 / kSaturation));
    const double e = kSaturation * fast::tanh(highInput.process(bankSample) * (1.0 / kSaturation));

    if (gTarget > 0.0) {
        g = g + (4.0 - g) * gAttackCoef;
        if (g > 0.99 * 4.0)
            gTarget = 0.0;
    } else {
        g = std::max(g - gStep, 0.0);
    }
    h0 *= k0;
    h1 *= k1;
    const double vA = metal::vca(g);
    const double vB = metal::vca(h0);
    const double vC = metal::vca(h1);

    const double t = ring1.process(c);
    const double v = ring2.process(c);

    const double f = brightHighPass.process(edgeHighPass.process(e));
    const double a = brightLowPasses[1].process(brightLowPasses[0].process(brightBandPass.process(f)));
    const double k = bodyLowPasses[1].process(bodyLowPasses[0].process(f));
    const double n = airLowPass.process(airHighPass.process(f));
    const double p = clangLowPasses[1].process(clangLowPasses[0].process(clangHighPass.process(c)));

    const double m =
        0.74 * (0.016 * vB * p + 0.58 * (0.005 * vA + vC) * n + 0.042 * vA * (1.4 * t + v) + vB * a + 0.065 * vA * k);
    const float out = static_cast<float>(finalHighPass.process(outHighPass.process(m)));

    if (quiet.update(out, 400) && g < 0.29495 && h0 < 0.5899 && h1 < 0.5899)
        active = false;
    return out;
}

} // namespace korvo
