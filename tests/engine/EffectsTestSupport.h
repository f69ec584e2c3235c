#pragma once

#include "SignalMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace korvo::test {

// Index of the first sample that is not exactly zero, or -1.
inline long firstNonZero(const std::vector<float>& x, size_t from = 0) {
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return static_cast<long>(i);
    return -1;
}

// Index of the last sample that is not exactly zero, or -1.
inline long lastNonZero(const std::vector<float>& x) {
    for (size_t i = x.size(); i-- > 0;)
        if (x[i] != 0.0f)
            return static_cast<long>(i);
    return -1;
}

// n samples of a sine of the given period (in samples) and amplitude.
inline std::vector<float> sine(size_t n, double period, float amplitude) {
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] =
            amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * static_cast<double>(i) / period));
    return out;
}

// A unit click followed by n - 1 zeros.
inline std::vector<float> click(size_t n, float amplitude = 1.0f) {
    std::vector<float> out(n, 0.0f);
    if (n > 0)
        out[0] = amplitude;
    return out;
}

} // namespace korvo::test
