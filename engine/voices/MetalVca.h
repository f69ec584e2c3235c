#pragma once

namespace korvo::metal {

// The amplifier curve every metallic envelope passes through: silent up to
// 0.5899, a quadratic knee up to 1.7899, then linear with unit slope.
inline double vca(double e) {
    if (e <= 0.5899)
        return 0.0;
    if (e < 1.7899) {
        const double over = e - 0.5899;
        return over * over * (1.0 / 2.4);
    }
    return e - 0.5899 - 0.6;
}

} // namespace korvo::metal
