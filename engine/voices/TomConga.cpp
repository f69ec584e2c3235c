/*
 * Turns a hit into the envelopes, filter factors and feedback amount that next() runs through one
 * resonator shared by the tom and conga models. prepare() fixes the kind and base note from the
 * voice index, and trigger() derives the rest from them and from rate, so it has to come second.
 */
#include "TomConga.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace korvo {

using namespace tom_conga;

void TomCongaVoice::prepare(double sampleRate, int voice) {
    *this = TomCongaVoice{};
    rate = sampleRate;
    const int slot = std::clamp(voice - kFirstVoice, 0, 5);
    kind = slot < 3 ? kTom : kConga;
    note = kNotes[static_cast<size_t>(slot)];
    // Toms sweep 8.5 % above their pitch at the hit, congas 3 %.
    depth = kind == kTom ? 0.085 : 0.03;
    clickScale = kind == kTom ? 1.0 : 0.8;
    click.prepare(rate);
    res.tune(20.0, kAlphaDivisor, rate);
    if (kind == kTom)
        noise.seed(0x4217bf34u, 0xb06a0181u, 0x64901d5cu);
    else
        noise.seed(0x42170f33u, 0xb06ab186u, 0x6490ad5bu);
}

void TomCongaVoice::trigger(const TriggerInputs& in) {
    // Equal temperament around note 69 = 440 Hz: note 42.02 at tune 0 gives about 92.6 Hz.
    const float frequency = 440.0f * std::pow(2.0f, (in.tune + note - 69.0f) / 12.0f);
    f0 = frequency < 20.0f ? 20.0 : std::min(static_cast<double>(frequency), 0.25 * rate);

    const double T = in.decay > 0.02f ? static_cast<double>(in.decay) : 0.02;
    // Longer decays feed back more: f0 = 100 and T = 0.5 give about 0.68. The cap keeps the factor
    // below 1.
    K = std::clamp(1.0 - 49.817060743032556 / (std::numbers::pi * f0 * T), 0.0, 0.993);

    click.start(in.drive, rate);
    P = 1.0;
    kP = std::exp(-1.0 / (0.045 * rate));

    noiseEnv = kind == kTom ? 1.0 : 0.0;
    kNoiseEnv = std::exp(-1.0 / (0.012 * rate));
    kNoiseLp = std::exp(-2.0 * kTwoPi * f0 / rate);

    if (kind == kTom) {
        kClickLp = std::exp(-kTwoPi * 90.0 / rate);
        G = 9.2 * std::pow(120.0 / f0, 0.224);
    } else {
        kClickLp = kNoiseLp;
        G = 6.7 * std::pow(120.0 / f0, 0.9);
    }

    // Makes next() retune the resonator on its first sample, then every 16.
    coefCountdown = 0;
    active = true;
    quiet.clear();
}

void TomCongaVoice::stopRunaway() {
    res.clear();
    nLp = 0.0;
    cLp = 0.0;
    yPrev = 0.0;
    dc.m = 0.0;
    click.clickLeft = 0;
    quiet.clear();
    active = false;
}

float TomCongaVoice::render() { return next(); }

} // namespace korvo
