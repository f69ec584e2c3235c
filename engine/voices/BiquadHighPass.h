#pragma once

#include <cmath>
#include <numbers>

namespace korvo {

// Second-order high-pass of the audio-equaliser form with a chosen Q, run in
// transposed direct form II.
struct BiquadHighPass {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    void tune(double fc, double q, double sampleRate) {
        const double w = 2.0 * std::numbers::pi * fc / sampleRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double cw = std::cos(w);
        b0 = (1.0 + cw) / 2.0 / (1.0 + alpha);
        b1 = -(1.0 + cw) / (1.0 + alpha);
        b2 = b0;
        a1 = -2.0 * cw / (1.0 + alpha);
        a2 = (1.0 - alpha) / (1.0 + alpha);
    }

    double process(double x) {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clear() { s1 = s2 = 0.0; }
};

} // namespace korvo
