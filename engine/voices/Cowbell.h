#pragma once

#include "BandPassResonator.h"
#include "MetalOscillatorBank.h"
#include "OnePoleHighPass.h"
#include "QuietCounter.h"
#include "TriggerInputs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace korvo {

namespace cowbell {

constexpr double kCentre = 812.0;
constexpr double kAlphaDivisor = 11.0;
constexpr double kSquareLevel = 2.5;

} // namespace cowbell

// Cowbell: two of the bank's oscillators as plain squares, band-passed and
// high-passed, shaped, under a fast and a slow decay.
struct CowbellVoice {
    bool active = false;
    QuietCounter quiet;
    double rate = 44100.0;
    double cachedRatio = 1.0;
    MetalOscillatorBank* bank = nullptr;
    BandPassResonator bandPass;
    OnePoleHighPass edgeHighPass1, edgeHighPass2; // 1400 Hz, in series on the squares
    OnePoleHighPass outHighPass;                  // 200 Hz
    double envA = 0.0, envB = 0.0, kA = 1.0, kB = 1.0;

    void prepare(double sampleRate, MetalOscillatorBank& sharedBank);
    // Also retunes the shared bank, and with it every metallic voice.
    void trigger(const TriggerInputs& in);
    float render();
    // The same on the phases of the bank's oscillators 4 and 5 after its step.
    float render(double phase4, double phase5);
    // One sample, for the engine's loops that run the voices side by side.
    float next(double phase4, double phase5);
};

[[gnu::always_inline]] inline float CowbellVoice::next(double phase4, double phase5) {
    using namespace cowbell;
    const double q4 = phase4 < MetalOscillatorBank::kDuty ? kSquareLevel : -kSquareLevel;
    const double q5 = phase5 < MetalOscillatorBank::kDuty ? kSquareLevel : -kSquareLevel;
    const double d = (q4 + q5) * 0.5;
    const double y = bandPass.process(d);

    const double e = envA + envB;
    envA *= kA;
    envB *= kB;

    const double h = edgeHighPass2.process(edgeHighPass1.process(d));
    double x = (0.55 * h + y) * e;
    x = 1.9 * (x + 2.0 * x * x);
    const float out = static_cast<float>(outHighPass.process(x));

    if (quiet.update(out, 400) && e < 1e-4)
        active = false;
    return out;
}

} // namespace korvo
