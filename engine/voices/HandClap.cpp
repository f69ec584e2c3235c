/*
 * Tunes the clap's filters, seeds its noise, and turns each trigger into decay factors and a burst
 * schedule counted in samples. prepare must run first, since trigger computes from the rate it
 * stores. next then plays the schedule sample by sample.
 */
#include "HandClap.h"

#include <algorithm>
#include <cmath>

namespace korvo {

using namespace hand_clap;

void HandClapVoice::prepare(double sampleRate) {
    *this = HandClapVoice{};
    rate = sampleRate;
    bandPass.tune(kBandCentre, kAlphaDivisor, rate);
    highPass.tune(kHighPassCorner, rate);
    noise.seed(0x42170edeu, 0xb06ab06bu, 0x6490acb6u);
}

void HandClapVoice::trigger(const TriggerInputs& in) {
    const double ratio = std::pow(2.0, static_cast<double>(in.tune) / 12.0);
    bandPass.tune(kBandCentre * ratio, kAlphaDivisor, rate);

    const double decay = in.decay;
    const double h = decay < 0.05 ? 0.05 : std::min(decay, 4.0);
    kTail = std::exp(-1.0 / (0.0385 * h * rate));
    kRev = std::exp(-1.0 / (0.33 * h * rate));
    kBurst = std::exp(-1.0 / (0.0045 * rate));

    spacing = std::max(1, static_cast<int>(0.01 * rate + 0.5));

    // The schedule restarts from the first burst; filter memories stay.
    burstEnv = kBurstLevel;
    burstCount = 1;
    sampleCount = 0;
    tailEnv = 0.0;
    tailAttacking = 0.0;
    revEnv = 0.0;
    // At 44.1 kHz spacing is 441, so the later bursts fall on samples 441 and 882, and the tails
    // begin at 1234, after the last burst.
    tailStart = static_cast<int>(2.8 * spacing);
    tailAttackCoef = 1.0 - std::exp(-1.0 / (0.003 * rate));
    active = true;
    quiet.clear();
}

float HandClapVoice::render() { return next(); }

} // namespace korvo
