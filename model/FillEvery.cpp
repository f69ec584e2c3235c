/*
 * Converts between a bar count and its index in one shared table, so both directions agree, with
 * off as the answer for whatever the table lacks.
 */
#include "FillEvery.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvo {

namespace {

// Bars between automatic fills, by "fill_every" choice.
constexpr std::array<int, 5> kFillEveryBars = {0, 2, 4, 8, 16};

} // namespace

int fillEveryChoice(int bars) {
    const auto found = std::find(kFillEveryBars.begin() + 1, kFillEveryBars.end(), bars);
    return found != kFillEveryBars.end() ? static_cast<int>(found - kFillEveryBars.begin()) : 0;
}

int fillEveryBars(float choice) {
    // lround has no defined result for NaN or infinity, so those become -1, out of range. A choice
    // of 2.6 rounds to 3, which is 8 bars.
    const long index = std::isfinite(choice) ? std::lround(choice) : -1;
    return index >= 0 && index < static_cast<long>(kFillEveryBars.size()) ? kFillEveryBars[static_cast<size_t>(index)]
                                                                          : 0;
}

} // namespace korvo
