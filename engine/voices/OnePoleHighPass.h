#pragma once

#include <cmath>
#include <numbers>

namespace korvo {

// One-pole high-pass: y = k (yPrev + x - xPrev), k = exp(-2 pi fc / rate).
struct OnePoleHighPass {
    double k = 0.0;
    double xPrev = 0.0, yPrev = 0.0;

    void tune(double fc, double sampleRate) { k = std::exp(-2.0 * std::numbers::pi * fc / sampleRate); }

    double process(double x) {
        const double y = k * (yPrev + x - xPrev);
        xPrev = x;
        yPrev = y;
        return y;
    }

    void clear() { xPrev = yPrev = 0.0; }
};

} // namespace korvo
