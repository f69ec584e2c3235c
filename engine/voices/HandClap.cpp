#include "HandClap.h"

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

constexpr double kBandCentre = 874.332544768085;    // Hz at a ratio of 1
constexpr double kAlphaDivisor = 2.581988897471611; // Q about 1.29
constexpr double kHighPassCorner = 720.0;
constexpr double kBurstLevel = 0.8;
constexpr int kBursts = 3;

} // namespace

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
    tailStart = static_cast<int>(2.8 * spacing);
    tailAttackCoef = 1.0 - std::exp(-1.0 / (0.003 * rate));
    active = true;
    quiet.clear();
}

[[gnu::always_inline]] inline float HandClapVoice::next() {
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

float HandClapVoice::render() { return next(); }

int HandClapVoice::renderBlock(float* out, int n) {
    int i = 0;
    while (i < n && active)
        out[i++] = next();
    return i;
}

} // namespace korvo
