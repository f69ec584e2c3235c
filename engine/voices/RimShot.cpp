/*
 * Sets up the rim shot's oscillators, filters and envelope at a hit and moves the envelope on once
 * per 64 samples. renderOne calls advanceEnvelope when controlCount runs out and interpolates from
 * previous to next in between. loadSegment starts from the current level, so that and the segment
 * table must be set before it runs.
 */
#include "RimShot.h"

#include <cmath>
#include <numbers>

namespace korvo {

using namespace rim_shot;

void RimShotVoice::prepare(double sampleRate) {
    *this = RimShotVoice{};
    // Set after the reset above, which would otherwise put back the default rate.
    rate = sampleRate;
    controlRate = rate / kControlPeriod;

    // Audio-equaliser peaking section: 464 Hz, 4 dB.
    const double w = 2.0 * std::numbers::pi * 464.0 / rate;
    const double alpha = std::sin(w) * 0.5 * 0.44;
    const double A = 1.5848931924611136;
    const double a0 = 1.0 + alpha / A;
    num0 = (1.0 + alpha * A) / a0;
    num1 = -2.0 * std::cos(w) / a0;
    num2 = (1.0 - alpha * A) / a0;
    // The feedback terms are stored with their sign flipped, because renderOne adds them.
    fb1 = 2.0 * std::cos(w) / a0;
    fb2 = -(1.0 - alpha / A) / a0;

    noise.seed(0x4217d2a3u, 0xb06a6c16u, 0x649070cbu);
}

void RimShotVoice::trigger(const TriggerInputs& in) {
    const double tune = in.tune;
    const double f = noteFrequency(tune, 91.62);
    const double fh = noteFrequency(tune, 63.0);
    const double fl = noteFrequency(tune, 118.0);

    // Both oscillators restart.
    triInc = 1.1 * f;
    pulseInc = 1.1 * 0.28061550855636597 * f;
    // The triangle's phase spans 4 units per cycle, -1 to 3, hence the factor 4; it starts at 1.0,
    // its peak.
    triStep = triInc * 4.0 / rate;
    pulseStep = pulseInc / rate;
    triPhase = 1.0;
    pulsePhase = 0.0;

    // The envelope restarts at full level: a short hold, then a steep fall.
    previous = next = 1.0f;
    level = 1.0;
    // A full count makes the first rendered sample fetch an envelope value.
    controlCount = kControlPeriod;
    segments[0] = {1.0f, 0.00272f, kCurve};
    segments[1] = {0.0f, static_cast<float>(9.12 * static_cast<double>(in.decay)), kCurve};
    segmentCount = 2;
    segmentIndex = 0;
    done = false;
    loadSegment();

    highPass.tune(fh, rate);
    lowPass.tune(fl, rate);

    active = true;
    quiet.clear();
}

void RimShotVoice::loadSegment() {
    const Segment& s = segments[static_cast<size_t>(segmentIndex)];
    // At 44.1 kHz the hold gives 0.00272 x 689.06 = 1.87, cut to 1: a single linear step. A zero
    // decay also ends up as one step, which avoids dividing by zero.
    int n = static_cast<int>(static_cast<double>(s.duration) * controlRate);
    if (n < 2) {
        n = 1;
        linear = true;
    } else {
        linear = std::fabs(s.curve) < 0.001f;
    }
    const double target = s.target;
    if (linear) {
        step = (target - level) / n;
    } else {
        // Solved so that offset - scale equals level now and target after n steps. With curve -42,
        // a fall from 1 to 0 is already near 0.015 after a tenth of them.
        const double m = (target - level) / (1.0 - std::exp(static_cast<double>(s.curve)));
        offset = level + m;
        scale = m;
        step = std::exp(static_cast<double>(s.curve) / n);
    }
    stepsLeft = n;
}

void RimShotVoice::advanceEnvelope() {
    previous = next;
    if (!done) {
        if (linear) {
            level += step;
        } else {
            scale = scale * step;
            level = offset - scale;
        }
        const int left = stepsLeft;
        stepsLeft = left - 1;
        if (left <= 1) {
            ++segmentIndex;
            if (segmentIndex < segmentCount)
                loadSegment();
            else
                done = true;
        }
    }
    // Once done, level stays put, so previous and next become equal one period later.
    next = static_cast<float>(level);
    controlCount = 0;
}

float RimShotVoice::render() { return renderOne(); }

} // namespace korvo
