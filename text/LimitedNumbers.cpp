/*
 * Rules out NaN first, which std::clamp would let through, then clamps before the cast, so the
 * cast stays defined.
 */
#include "LimitedNumbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halden {

int limitedToInt(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(std::clamp(value, lowest, highest)));
}

int64_t limitedToInt64(double value) {
    if (std::isnan(value))
        return 0;
    // As a double, 2^63 - 1 would round up to 2^63, one past the type.
    constexpr double highest = 9223372036854774784.0; // the largest double below 2^63
    return static_cast<int64_t>(std::clamp(value, -highest, highest));
}

} // namespace halden
