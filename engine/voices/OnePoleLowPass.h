#pragma once

#include <cmath>
#include <numbers>

namespace korvo {

// One-pole low-pass: y += (1 - k) (x - y), k = exp(-2 pi fc / rate).
struct OnePoleLowPass {
    double k = 0.0;
    double y = 0.0;

    void tune(double fc, double sampleRate) { k = std::exp(-2.0 * std::numbers::pi * fc / sampleRate); }

    double process(double x) {
        y = y + (1.0 - k) * (x - y);
        return y;
    }

    void clear() { y = 0.0; }
};

} // namespace korvo
