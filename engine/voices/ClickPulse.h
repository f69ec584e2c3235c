#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace korvo {

// The struck-membrane excitation: a 1 ms rectangular click whose edges are
// smoothed into a short positive pulse with a small plateau, and whose
// negative overshoot is softened exponentially.
struct ClickPulse {
    double clickAmp = 0.0;
    int clickLeft = 0; // samples of click still to emit
    double k1 = 0.0;   // smoothing factor
    double k2 = 0.0;   // plateau factor
    double c = 0.0;    // smoother state

    void prepare(double sampleRate) {
        k1 = std::exp(-14851.063829787236 / sampleRate);
        k2 = 0.044890162368672396;
        c = 0.0;
        clickAmp = 0.0;
        clickLeft = 0;
    }

    // Starts a new click; the smoother keeps its state.
    void start(double amp, double sampleRate) {
        clickAmp = amp;
        clickLeft = static_cast<int>(0.001 * sampleRate);
    }

    double next() {
        // Passed and smoothed away: the steps below would give exactly zero
        // and leave the smoother at zero.
        if (clickLeft == 0 && c == 0.0)
            return 0.0;
        double click = 0.0;
        if (clickLeft > 0) {
            click = clickAmp;
            --clickLeft;
        }
        c = click + (c - click) * k1;
        // Once the click has passed, the smoother falls towards zero and
        // rounding holds it at the smallest subnormal for good, where the
        // processor's arithmetic is many times slower. A positive subnormal c
        // is stored as zero instead: the excitation below is exactly zero
        // either way, and against a starting click of 0 or of magnitude above
        // 2^-960 it vanishes in the subtraction, so nothing else changes.
        if (c > 0.0 && c < DBL_MIN)
            c = 0.0;
        double e = (click - c) + c * k2;
        if (e < 0.0) {
            if (e > -0x1p-60)
                e = 0.0;
            else
                e = 0.71 * (std::exp(std::max(e, -20.0)) - 1.0);
        }
        return e;
    }
};

} // namespace korvo
