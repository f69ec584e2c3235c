#pragma once

#include "BandPassResonator.h"
#include "ClickPulse.h"
#include "DcBlocker.h"
#include "QuietCounter.h"
#include "TriggerInputs.h"
#include "math/Tanh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace korvo {

namespace bass_drum {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRestQ = 2.356; // resonance without the attack sweep

} // namespace bass_drum

// Bridged-T resonator bass drum: a band-pass resonator whose pitch sweeps down
// after the hit, struck by the shaped click, fed back through a soft clipper,
// then a one-pole tone filter and a DC blocker.
struct BassDrumVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
    // One sample, for the engine's loops that run the voices side by side.
    float next();

  private:
    void stopRunaway();

    double rate = 44100.0;
    double f0 = 20.0;      // base frequency, Hz
    double K = 0.0;        // feedback (decay) factor
    double A = 1.0;        // excitation gain
    double outGain = 1.0;  // output normalisation
    double attack = 0.0;   // 0..1
    double P = 0.0;        // pitch envelope
    double kP = 0.0;       // pitch envelope factor
    ClickPulse click;      // 1 ms click and pulse smoother
    BandPassResonator res; // resonator
    double yPrev = 0.0;    // previous resonator output
    double a = 0.0;        // amplitude follower
    double kTone = 0.0;    // tone filter factor
    double t = 0.0;        // tone filter state
    DcBlocker dc;
    int coefCountdown = 0; // samples until the next coefficient update
    QuietCounter quiet;
};

[[gnu::always_inline]] inline float BassDrumVoice::next() {
    using namespace bass_drum;
    const double e = click.next();

    P = P * kP;
    if (P < 1e-6)
        P = 0.0;

    a = a + (std::fabs(yPrev) * (20.0 / 27.0) - a) * 0.0016;

    const int h = coefCountdown;
    coefCountdown = h - 1;
    if (h < 2) {
        coefCountdown = 16;
        // The attack deepens the downward sweep and narrows the band during it.
        const double F = 1.0 + 2.0 * attack * P;
        const double frequency = f0 * (1.0 + 0.16 * std::min(a, 1.0)) * F;
        res.tune(frequency, resonanceDivisor(kRestQ * F), rate);
    }

    const double r = A * e + 12.0 * fast::tanh(yPrev * (1.0 / 12.0)) * K;
    const double y = res.process(r);
    yPrev = y;

    t = t + (1.0 - kTone) * (y + 0.16 * attack * e - t);
    const double o = dc.process(t);

    if (std::fabs(o) < 50.0) {
        const double out = o * outGain * 1.522;
        if (quiet.update(out, 400))
            active = false;
        return static_cast<float>(out);
    }
    stopRunaway();
    return 0.0f;
}

} // namespace korvo
