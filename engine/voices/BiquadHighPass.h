#pragma once

#include "HighPassDesign.h"

namespace korvo {

// Second-order high-pass of the audio-equaliser form with a chosen Q, run in
// transposed direct form II.
struct BiquadHighPass {
    HighPassCoefficients c;
    double s1 = 0.0, s2 = 0.0;

    void tune(double fc, double q, double sampleRate) { c = designHighPass(fc, q, sampleRate); }

    double process(double x) {
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }

    void clear() { s1 = s2 = 0.0; }
};

} // namespace korvo
