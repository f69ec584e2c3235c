#pragma once

#include "Taus88.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace halden {

// Float samples (full scale 1.0) to signed integers of `bits` bits, with
// triangular dither of one least significant bit. The noise comes from a
// fixed seed, so the same audio always gives the same integers.
class DitherQuantiser {
  public:
    explicit DitherQuantiser(int bits)
        : scale_(std::ldexp(1.0, bits - 1)), highest_(std::ldexp(1.0, bits - 1) - 1.0),
          lowest_(-std::ldexp(1.0, bits - 1)) {
        noise_.seed(0x3C6EF372u, 0xA54FF53Au, 0x510E527Fu);
    }

    int32_t operator()(float sample) {
        const double dither = 0.5 * (static_cast<double>(noise_.next()) + static_cast<double>(noise_.next()));
        const double x = std::isfinite(sample) ? static_cast<double>(sample) : 0.0;
        const double value = std::floor(x * scale_ + dither + 0.5);
        return static_cast<int32_t>(std::clamp(value, lowest_, highest_));
    }

  private:
    korvo::Taus88 noise_;
    const double scale_, highest_, lowest_;
};

} // namespace halden
