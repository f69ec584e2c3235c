#include "BassDrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvo {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRestQ = 2.356; // resonance without the attack sweep

} // namespace

void BassDrumVoice::prepare(double sampleRate) {
    *this = BassDrumVoice{};
    rate = sampleRate;
    click.prepare(rate);
    res.tune(20.0, 2.0 * kRestQ, rate);
}

void BassDrumVoice::trigger(const TriggerInputs& in) {
    const double frequency = 440.0 * std::pow(2.0, (static_cast<double>(in.tune) + 34.0 - 69.0) / 12.0);
    f0 = std::clamp(frequency, 20.0, 400.0);

    // Excitation rises with pitch; the output gain undoes it (1 at 50 Hz).
    const double w0 = kTwoPi * f0;
    A = 1.0 + 1.125e-4 * (w0 * w0);
    outGain = 12.103215491206253 / std::max(A, 1e-9);

    // Decay: the top 40 steps of the control get a further boost of up to 5x.
    const double u = std::clamp(in.decayRaw, 0.0, 1.0);
    double g = (0.999 * u + 0.001) * 500000.0;
    if (u > 87.0 / 127.0)
        g = g * std::pow(5.0, (u - 87.0 / 127.0) / (40.0 / 127.0));
    K = g / (47000.0 + g);

    attack = std::clamp(in.attackRaw, 0.0, 1.0);
    // Tone filter corner from 300 Hz to 6 kHz.
    if (in.toneRaw < 0.0)
        kTone = std::exp(-kTwoPi * 300.0 / rate);
    else
        kTone = std::exp(-kTwoPi * 300.0 * std::pow(20.0, std::min(in.toneRaw, 1.0)) / rate);

    click.start(std::clamp(static_cast<double>(in.drive), 1.0, 20.0), rate);
    P = 1.0;
    kP = std::exp(-1.0 / (0.006 * rate));
    active = true;
    coefCountdown = 0;
    quiet.clear();
}

[[gnu::always_inline]] inline float BassDrumVoice::next() {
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

    const double r = A * e + 12.0 * std::tanh(yPrev / 12.0) * K;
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

void BassDrumVoice::stopRunaway() {
    res.clear();
    P = 0.0;
    click.c = 0.0;
    click.clickLeft = 0;
    yPrev = 0.0;
    t = 0.0;
    dc.m = 0.0;
    a = 0.0;
    coefCountdown = 0;
    quiet.clear();
    active = false;
    res.tune(f0, 2.0 * kRestQ, rate);
}

float BassDrumVoice::render() { return next(); }

int BassDrumVoice::renderBlock(float* out, int n) {
    int i = 0;
    while (i < n && active)
        out[i++] = next();
    return i;
}

} // namespace korvo
