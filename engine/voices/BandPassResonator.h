#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvo {

// Band-pass biquad with unit gain at its centre (numerator b0, 0, -b0), run in
// transposed direct form II.
struct BandPassResonator {
    double b0 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    // alpha = sin(w) / alphaDivisor; the centre is kept within 20 Hz .. 0.4 x rate.
    void tune(double frequency, double alphaDivisor, double sampleRate) {
        const double fc = frequency < 20.0 ? 20.0 : std::min(frequency, 0.4 * sampleRate);
        const double w = 2.0 * std::numbers::pi * fc / sampleRate;
        const double alpha = std::sin(w) / alphaDivisor;
        b0 = alpha / (1.0 + alpha);
        a1 = -2.0 * std::cos(w) / (1.0 + alpha);
        a2 = (1.0 - alpha) / (1.0 + alpha);
    }

    double process(double x) {
        const double y = b0 * x + s1;
        s1 = s2 - a1 * y;
        s2 = -b0 * x - a2 * y;
        return y;
    }

    void clear() { s1 = s2 = 0.0; }
};

// The alpha divisor 2Q for a resonance Q, with Q kept within 0.3 .. 60.
inline double resonanceDivisor(double q) { return q < 0.3 ? 0.6 : 2.0 * std::min(q, 60.0); }

} // namespace korvo
