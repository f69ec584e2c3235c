#include "BassDrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvo {

using namespace bass_drum;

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

} // namespace korvo
