#pragma once

#include <bit>
#include <cstdint>

namespace korvo::fast {

// The common logarithm of a positive normal float, within a unit in the
// last place of a float, inlined: x = 2^e m with m in [sqrt(1/2), sqrt(2)),
// ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| <= 0.172, as its series
// to s^11 (the first term left out is below 2e-11 of it).
[[gnu::always_inline]] inline float log10(float x) {
    constexpr double kLn2 = 0.6931471805599453;
    constexpr double kLog10e = 0.4342944819032518;
    constexpr int32_t kSqrtHalfBits = 0x3f3504f3; // the bits of sqrt(1/2)
    const auto bits = std::bit_cast<int32_t>(x);
    const int32_t e = (bits - kSqrtHalfBits) >> 23;
    const double m = std::bit_cast<float>(bits - e * (1 << 23));
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    const double series = 1.0 + s2 * (1.0 / 3 + s2 * (1.0 / 5 + s2 * (1.0 / 7 + s2 * (1.0 / 9 + s2 * (1.0 / 11)))));
    return static_cast<float>((e * kLn2 + 2.0 * s * series) * kLog10e);
}

} // namespace korvo::fast
