#pragma once

#include <cmath>
#include <numbers>

namespace korvo {

// Coefficients of a second-order high-pass, normalised so that the output's
// own coefficient is one:
//   y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2]
struct HighPassCoefficients {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Q of the maximally flat (Butterworth) response, 1/sqrt(2). Twice it is
// exactly the double nearest sqrt(2).
inline constexpr double kButterworthQ = std::numbers::sqrt2 / 2.0;

// The audio-equaliser high-pass for a corner frequency and Q.
inline HighPassCoefficients designHighPass(double frequency, double q, double sampleRate) {
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double cw = std::cos(w);
    const double norm = 1.0 + alpha;
    HighPassCoefficients c;
    c.b0 = (1.0 + cw) / 2.0 / norm;
    c.b1 = -(1.0 + cw) / norm;
    c.b2 = c.b0;
    c.a1 = -2.0 * cw / norm;
    c.a2 = (1.0 - alpha) / norm;
    return c;
}

} // namespace korvo
