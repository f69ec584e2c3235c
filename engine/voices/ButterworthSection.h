/*
 * Computes and runs second-order high-pass and low-pass filters. tune must come first, as the
 * default G of zero gives silence; it leaves the memories alone, so calling it again does not
 * restart the filter.
 */
#pragma once

#include <cmath>
#include <numbers>

namespace korvo {

// Second-order Butterworth sections by the bilinear transform, in direct form
// with the feedback applied first. Memories are kept in double precision.
struct ButterworthHighPass {
    double G = 0.0, c1 = 0.0, c2 = 0.0;
    double y1 = 0.0, y2 = 0.0;

    void tune(double fc, double sampleRate) {
        const double p = std::tan(std::numbers::pi * fc / sampleRate);
        G = 1.0 / (1.0 + std::numbers::sqrt2 * p + p * p);
        c1 = G * 2.0 * (1.0 - p * p);
        // c2 already carries its minus sign, which is why process adds both feedback terms.
        c2 = -G * (1.0 - std::numbers::sqrt2 * p + p * p);
    }

    double process(double x) {
        const double y = x + c1 * y1 + c2 * y2;
        // The weights 1, -2, 1 sum to zero, so a constant input settles to zero.
        const double out = (y - 2.0 * y1 + y2) * G;
        y2 = y1;
        y1 = y;
        return out;
    }

    void clear() { y1 = y2 = 0.0; }
};

struct ButterworthLowPass {
    double G = 0.0, c1 = 0.0, c2 = 0.0;
    double y1 = 0.0, y2 = 0.0;

    void tune(double fc, double sampleRate) {
        const double c = 1.0 / std::tan(std::numbers::pi * fc / sampleRate);
        G = 1.0 / (1.0 + std::numbers::sqrt2 * c + c * c);
        c1 = 2.0 * G * (c * c - 1.0);
        c2 = -G * (1.0 - std::numbers::sqrt2 * c + c * c);
    }

    double process(double x) {
        const double y = x + c1 * y1 + c2 * y2;
        // Here the weights sum to 4, and with G a constant input settles to gain 1.
        const double out = (y + 2.0 * y1 + y2) * G;
        y2 = y1;
        y1 = y;
        return out;
    }

    void clear() { y1 = y2 = 0.0; }
};

} // namespace korvo
