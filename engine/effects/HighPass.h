#pragma once

#include <cfloat>
#include <cmath>

namespace korvo {

// Second-order audio-equaliser high-pass with Q = 1/sqrt(2), run in direct
// form II in double precision. Shared by the reverb and the delay inputs.
struct HighPass {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    double fb1 = 0.0, fb2 = 0.0;
    double w1 = 0.0, w2 = 0.0;

    // New coefficients for a corner frequency; the memories are kept.
    void design(double frequency, double sampleRate) {
        const double w = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
        const double cosw = std::cos(w);
        const double alpha = std::sin(w) / std::sqrt(2.0);
        const double norm = 1.0 + alpha;
        b0 = (1.0 + cosw) / 2.0 / norm;
        b1 = -(1.0 + cosw) / norm;
        b2 = b0;
        fb1 = 2.0 * cosw / norm;
        fb2 = -(1.0 - alpha) / norm;
    }

    void clear() { w1 = w2 = 0.0; }

    // Skips the arithmetic entirely while input and memories are exactly zero.
    //
    // A decaying memory ends in a denormal limit cycle that never reaches zero,
    // which would keep the filter running on slow denormal arithmetic forever.
    // Memories below the normal double range are therefore stored as zero: at
    // that size they are far below anything a float input or output can
    // resolve, so the output is unchanged.
    float process(float x) {
        if (x == 0.0f && w1 == 0.0 && w2 == 0.0)
            return 0.0f;
        const double v = x + fb1 * w1 + fb2 * w2;
        const double c = b0 * v + b1 * w1 + b2 * w2;
        w2 = w1;
        w1 = std::fabs(v) < DBL_MIN ? 0.0 : v;
        return static_cast<float>(c);
    }
};

} // namespace korvo
