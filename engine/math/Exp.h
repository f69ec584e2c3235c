#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace korvo::fast {

// x = (32 m + j) ln 2 / 32 + r with 0 <= j < 32 and |r| <= ln 2 / 64: the
// scale 2^m 2^(j/32), from a table, and e^r - 1 as its series to r^6 (the
// first term left out is below 4e-18). No call, no branch. For |x| <= 40
// the parts are exact to a unit in the last place; up to |x| = 700 the
// product k ln 2 / 32 is rounded and the error grows to about 1e-13.
struct ExpParts {
    double scale;  // 2^m 2^(j/32)
    double series; // e^r - 1
};

// 2^(j/32), j = 0 .. 31, each rounded to the nearest double.
inline constexpr std::array<double, 32> kExp2Table = {
    0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0, 0x1.172b83c7d517bp+0,
    0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0, 0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0,
    0x1.3dea64c123422p+0, 0x1.44e086061892dp+0, 0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0,
    0x1.6247eb03a5585p+0, 0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0, 0x1.ae89f995ad3adp+0,
    0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0, 0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0,
    0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0,
};

[[gnu::always_inline]] inline ExpParts expParts(double x) {
    constexpr double kThirtyTwoByLn2 = 46.16624130844683;
    // 1.5 x 2^52: adding it rounds to an integer held in the low bits.
    constexpr double kRound = 6755399441055744.0;
    // ln 2 / 32 in two parts; the first has 11 trailing zero bits, so that k
    // times it is exact for |k| < 2048.
    constexpr double kStepHigh = 0x1.62e42fefa3800p-6;
    constexpr double kStepLow = 0x1.ef35793c76730p-50;
    const double shifted = x * kThirtyTwoByLn2 + kRound;
    const auto k = static_cast<int32_t>(std::bit_cast<uint64_t>(shifted));
    const double kd = shifted - kRound;
    const double r = (x - kd * kStepHigh) - kd * kStepLow;

    const auto m = static_cast<int64_t>(k >> 5);
    const uint64_t tableBits = std::bit_cast<uint64_t>(kExp2Table[static_cast<uint32_t>(k) & 31u]);
    const double scale = std::bit_cast<double>(tableBits + (static_cast<uint64_t>(m) << 52));

    constexpr double c2 = 1.0 / 2, c3 = 1.0 / 6, c4 = 1.0 / 24, c5 = 1.0 / 120, c6 = 1.0 / 720;
    const double r2 = r * r;
    const double series = r + r2 * ((c2 + c3 * r) + r2 * (c4 + c5 * r + c6 * r2));
    return {scale, series};
}

// e^x - 1: (scale - 1) + scale (e^r - 1), which for |x| < ln 2 / 64 is the
// series alone, so small arguments keep their precision. Within 5e-15 of it
// for |x| <= 40: scale - 1 keeps the rounding of the table's entry.
[[gnu::always_inline]] inline double expm1(double x) {
    const ExpParts p = expParts(x);
    return (p.scale - 1.0) + p.scale * p.series;
}

} // namespace korvo::fast
