#pragma once

#include "BandPassResonator.h"
#include "ButterworthSection.h"
#include "ClickPulse.h"
#include "QuietCounter.h"
#include "Taus88.h"
#include "TriggerInputs.h"
#include "math/Tanh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace korvo {

namespace snare_drum {

// The two drum-head modes at centre tune: frequency, resonance, excitation gain.
constexpr double kF1 = 173.33363849641128, kQ1 = 17.36290840370052, kA1 = 603.9411764705882;
constexpr double kF2 = 335.97634820535603, kQ2 = 10.660035817780521, kA2 = 228.27272727272725;

// The resonance scale at the default decay, where the snappy noise decays
// with a 75 ms time constant.
constexpr double kDefaultResonanceScale = 1.3279527693986892;

constexpr double kSnappyCorner = 1760.0;
constexpr double kOutCorner = 30.0;

} // namespace snare_drum

// Two-mode snare drum with rectified noise snappy.
struct SnareDrumVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
    // One sample, for the engine's loops that run the voices side by side.
    float next();

  private:
    void stopRunaway();

    double rate = 44100.0;
    double mix1 = 0.0, mix2 = 0.0; // mode mix
    double noiseEnv = 0.0;         // snappy envelope
    double kNoise = 0.0;           // its per-sample factor
    ClickPulse click;
    BandPassResonator mode1, mode2;
    ButterworthHighPass snappyHighPass; // 1760 Hz
    ButterworthHighPass outHighPass;    // 30 Hz
    Taus88 noise;
    QuietCounter quiet;
};

[[gnu::always_inline]] inline float SnareDrumVoice::next() {
    using namespace snare_drum;
    const double e = click.next();
    const double r1 = mode1.process(kA1 * e);
    const double r2 = mode2.process(kA2 * e);
    const double body = fast::tanh((r1 * mix1 + r2 * mix2) * (1.0 / 40.0));

    // Snappy: half-wave rectified noise, high-passed.
    noiseEnv = noiseEnv * kNoise;
    const float n = static_cast<float>(std::max(noise.next(), 0.0f) * noiseEnv);
    const float h = static_cast<float>(snappyHighPass.process(n));

    const float x = static_cast<float>(body * 40.0 * 0.1491 + h * 1.4908);
    const float o = static_cast<float>(outHighPass.process(x));

    if (std::fabs(o) < 50.0f) {
        if (quiet.update(o, 400))
            active = false;
        return o;
    }
    stopRunaway();
    return 0.0f;
}

} // namespace korvo
