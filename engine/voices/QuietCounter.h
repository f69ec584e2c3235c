#pragma once

#include <cmath>

namespace korvo {

// Silence detector of the voice models: counts consecutive output samples of
// magnitude at most 3.2e-5.
struct QuietCounter {
    int count = 0;

    // True when `limit` quiet samples had already gone by before this quiet
    // one, i.e. on the (limit + 1)-th consecutive quiet sample.
    bool update(double sample, int limit) {
        if (std::fabs(sample) > 3.2e-5) {
            count = 0;
            return false;
        }
        const bool silent = count >= limit;
        ++count;
        return silent;
    }

    void clear() { count = 0; }
};

} // namespace korvo
