#pragma once

#include "HighPassDesign.h"

#include <cfloat>
#include <cmath>

namespace korvo {

// Second-order audio-equaliser high-pass with Butterworth Q, run in direct
// form II in double precision. Shared by the reverb and the delay inputs.
struct HighPass {
    HighPassCoefficients c;
    double w1 = 0.0, w2 = 0.0;

    // New coefficients for a corner frequency; the memories are kept.
    void design(double frequency, double sampleRate) { c = designHighPass(frequency, kButterworthQ, sampleRate); }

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
        const double v = x - c.a1 * w1 - c.a2 * w2;
        const double y = c.b0 * v + c.b1 * w1 + c.b2 * w2;
        w2 = w1;
        w1 = std::fabs(v) < DBL_MIN ? 0.0 : v;
        return static_cast<float>(y);
    }
};

} // namespace korvo
