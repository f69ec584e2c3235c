#pragma once

namespace korvo {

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

    void tune(const AnalogThirdOrder& p, double sampleRate) {
        const double K = 2.0 * sampleRate;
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

    void clear() { s1 = s2 = s3 = 0.0; }
};

} // namespace korvo
