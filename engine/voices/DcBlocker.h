#pragma once

namespace korvo {

// Removes the slow offset of a resonator output: a one-pole follower of the
// mean (factor 0.0009 per sample) subtracted from the signal.
struct DcBlocker {
    double m = 0.0;

    double process(double x) {
        m = m + (x - m) * 0.0009;
        return x - m;
    }
};

} // namespace korvo
