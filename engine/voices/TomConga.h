#pragma once

#include "BandPassResonator.h"
#include "ClickPulse.h"
#include "DcBlocker.h"
#include "QuietCounter.h"
#include "Taus88.h"
#include "TriggerInputs.h"
#include "math/Tanh.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace korvo {

namespace tom_conga {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// alpha divisor of the resonator (Q about 10.82).
constexpr double kAlphaDivisor = 21.63527458533815;

// Base notes of lt, mt, ht, lc, mc, hc.
constexpr std::array<float, 6> kNotes = {42.02f, 48.58f, 54.83f, 55.88f, 62.49f, 67.55f};

constexpr int kTom = 0;
constexpr int kConga = 1;
constexpr int kFirstVoice = 2; // engine index of the low tom

} // namespace tom_conga

// Shared model of the three toms (kind 0) and the three congas (kind 1).
struct TomCongaVoice {
    bool active = false;

    // voice is the engine voice index, 2..7.
    void prepare(double sampleRate, int voice);
    void trigger(const TriggerInputs& in);
    float render();
    // One sample, for the engine's loops that run the voices side by side.
    float next();

  private:
    void stopRunaway();

    double rate = 44100.0;
    int kind = 0;           // 0 tom, 1 conga
    float note = 0.0f;      // base note (MIDI number) at centre tune
    double f0 = 20.0;       // base frequency, Hz
    double K = 0.0;         // feedback factor
    double G = 0.0;         // output gain
    double P = 0.0;         // pitch envelope
    double kP = 0.0;        // pitch envelope factor
    double depth = 0.0;     // pitch sweep depth at the hit
    double noiseEnv = 0.0;  // noise burst envelope
    double kNoiseEnv = 0.0; // its factor
    double kNoiseLp = 0.0;  // noise low-pass factor (corner 2 f0)
    double nLp = 0.0;       // noise low-pass state
    double kClickLp = 0.0;  // click low-pass factor
    double cLp = 0.0;       // click low-pass state
    double clickScale = 1.0;
    double yPrev = 0.0; // previous resonator output
    DcBlocker dc;
    ClickPulse click;
    BandPassResonator res;
    int coefCountdown = 0;
    QuietCounter quiet;
    Taus88 noise;
};

[[gnu::always_inline]] inline float TomCongaVoice::next() {
    using namespace tom_conga;
    const double e = click.next();
    cLp = cLp + (1.0 - kClickLp) * (4.0 * e * clickScale - cLp);

    // Noise burst at the hit (toms only: a conga starts with a closed envelope).
    double n = 0.0;
    if (noiseEnv > 1e-5) {
        nLp = nLp + (1.0 - kNoiseLp) * (noise.next() * noiseEnv * 0.095 * click.clickAmp - nLp);
        n = nLp;
        noiseEnv = noiseEnv * kNoiseEnv;
    }

    P = P * kP;
    if (P < 1e-5)
        P = 0.0;

    const int h = coefCountdown;
    coefCountdown = h - 1;
    if (h < 2) {
        coefCountdown = 16;
        res.tune(f0 * (1.0 + P * depth), kAlphaDivisor, rate);
    }

    const double r = cLp + n + 12.0 * fast::tanh(yPrev * (1.0 / 12.0)) * K;
    const double y = res.process(r);
    yPrev = y;

    const double o = dc.process(y * G);
    if (std::fabs(o) < 50.0) {
        if (quiet.update(o, 400))
            active = false;
        return static_cast<float>(o);
    }
    stopRunaway();
    return 0.0f;
}

} // namespace korvo
