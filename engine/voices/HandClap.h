#pragma once

#include "BandPassResonator.h"
#include "ButterworthSection.h"
#include "QuietCounter.h"
#include "Taus88.h"
#include "TriggerInputs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace korvo {

namespace hand_clap {

constexpr double kBandCentre = 874.332544768085;    // Hz at a ratio of 1
constexpr double kAlphaDivisor = 2.581988897471611; // Q about 1.29
constexpr double kHighPassCorner = 720.0;
constexpr double kBurstLevel = 0.8;
constexpr int kBursts = 3;

} // namespace hand_clap

// Hand clap: rectified noise under three fast bursts, a main tail and a faint
// long tail, band-passed and high-passed.
struct HandClapVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
    // One sample, for the engine's loops that run the voices side by side.
    float next();

  private:
    double rate = 44100.0;
    double burstEnv = 0.0, kBurst = 0.0;
    double tailEnv = 0.0, kTail = 0.0, tailAttackCoef = 0.0;
    double tailAttacking = 0.0; // above 0 while the main tail rises
    double revEnv = 0.0, kRev = 0.0;
    int spacing = 1;     // samples between bursts
    int burstCount = 0;  // bursts started
    int sampleCount = 0; // samples since the trigger
    int tailStart = 0;   // sample at which the tails begin
    BandPassResonator bandPass;
    ButterworthHighPass highPass;
    Taus88 noise;
    QuietCounter quiet;
};

[[gnu::always_inline]] inline float HandClapVoice::next() {
    using namespace hand_clap;
    if (burstCount < kBursts && sampleCount >= burstCount * spacing) {
        burstEnv = kBurstLevel;
        ++burstCount;
    }

    double r = revEnv;
    if (sampleCount == tailStart) {
        tailAttacking = 1.0;
        r = 0.03;
    }
    ++sampleCount;

    const double E = burstEnv + tailEnv + r;
    burstEnv = burstEnv * kBurst;
    if (tailAttacking > 0.0) {
        tailEnv = tailEnv + (1.0 - tailEnv) * tailAttackCoef;
        if (tailEnv > 0.98)
            tailAttacking = 0.0;
    } else {
        tailEnv = tailEnv * kTail;
    }
    revEnv = r * kRev;

    const double x = E * std::max(noise.next(), 0.0f);
    const double u = bandPass.process(x);
    const float out = static_cast<float>(highPass.process(static_cast<float>(0.62 * u)));
    if (quiet.update(out, 400))
        active = false;
    return out;
}

} // namespace korvo
