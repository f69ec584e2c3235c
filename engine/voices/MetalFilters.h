#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

// Filter sections used by the cowbell, the hi-hats and the cymbal. Plain
// structs with fixed members; coefficients are set outside the audio path or
// at a trigger, and processing never allocates.
namespace korvo::metal {

// Band-pass with unit gain at the centre, numerator (b0, 0, -b0). The centre
// is held between 20 Hz and 0.4 x rate; alpha = sin(w) / alphaDivisor.
struct BandPass {
    double b0 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    void set(double freq, double rate, double alphaDivisor) {
        const double fc = freq < 20.0 ? 20.0 : std::min(freq, 0.4 * rate);
        const double w = 2.0 * std::numbers::pi * fc / rate;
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
};

// Second-order high-pass of the audio-equaliser form, transposed direct form II.
struct HighPass2 {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    void set(double fc, double q, double rate) {
        const double w = 2.0 * std::numbers::pi * fc / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double cw = std::cos(w);
        b0 = (1.0 + cw) / 2.0 / (1.0 + alpha);
        b1 = -(1.0 + cw) / (1.0 + alpha);
        b2 = b0;
        a1 = -2.0 * cw / (1.0 + alpha);
        a2 = (1.0 - alpha) / (1.0 + alpha);
    }

    double process(double x) {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// One-pole high-pass: y = k (yPrev + x - xPrev).
struct OnePoleHighPass {
    double k = 0.0, xPrev = 0.0, yPrev = 0.0;

    void set(double fc, double rate) { k = std::exp(-2.0 * std::numbers::pi * fc / rate); }

    double process(double x) {
        const double y = k * (yPrev + x - xPrev);
        xPrev = x;
        yPrev = y;
        return y;
    }
};

// One-pole low-pass: y += (1 - k) (x - y).
struct OnePoleLowPass {
    double k = 0.0, y = 0.0;

    void set(double fc, double rate) { k = std::exp(-2.0 * std::numbers::pi * fc / rate); }

    double process(double x) {
        y = y + (1.0 - k) * (x - y);
        return y;
    }
};

// Analog third-order prototype H(s) = (B2 s^2 + B1 s) / (A3 s^3 + A2 s^2 + A1 s + 1).
struct AnalogThirdOrder {
    double b2, b1, a3, a2, a1;
};

// A third-order prototype mapped by the bilinear transform with K = 2 x rate
// (no prewarping), run in transposed direct form II.
struct ThirdOrderFilter {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;

    void set(const AnalogThirdOrder& p, double rate) {
        const double K = 2.0 * rate;
        const double k1 = p.b1 * K;
        const double k2 = p.b2 * K * K;
        const double d1 = p.a1 * K;
        const double d2 = p.a2 * K * K;
        const double d3 = p.a3 * K * K * K;
        const double a0 = d3 + d2 + d1 + 1.0;
        b0 = (k1 + k2) / a0;
        b1 = (k1 - k2) / a0;
        b2 = (-k1 - k2) / a0;
        b3 = (k2 - k1) / a0;
        a1 = (-3.0 * d3 - d2 + d1 + 3.0) / a0;
        a2 = (3.0 * d3 - d2 - d1 + 3.0) / a0;
        a3 = (-d3 + d2 - d1 + 1.0) / a0;
    }

    double process(double x) {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y + s3;
        s3 = b3 * x - a3 * y;
        return y;
    }
};

} // namespace korvo::metal
