/*
 * Keeps a short window of tap times, oldest first, and turns its span into a tempo.
 */
#include "TapTempo.h"

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

constexpr double kLongestInterval = 2.0; // 30 BPM

} // namespace

std::optional<double> TapTempo::tap(double seconds) {
    if (!std::isfinite(seconds))
        return std::nullopt;
    if (count_ > 0) {
        const double gap = seconds - taps_[static_cast<size_t>(count_ - 1)];
        // The tap that breaks the run is still stored below, as the first of a new one.
        if (!(gap > 0.0) || gap > kLongestInterval)
            count_ = 0;
    }
    if (count_ == static_cast<int>(taps_.size())) {
        std::rotate(taps_.begin(), taps_.begin() + 1, taps_.end());
        --count_;
    }
    taps_[static_cast<size_t>(count_++)] = seconds;
    if (count_ < 2)
        return std::nullopt;
    // The inner taps cancel out of the mean: 0, 0.5, 1.0 and 1.5 give 1.5 / 3 = 0.5 seconds, 120
    // BPM.
    const double interval = (taps_[static_cast<size_t>(count_ - 1)] - taps_[0]) / (count_ - 1);
    const double bpm = std::round(60.0 / interval * 10.0) / 10.0;
    return std::clamp(bpm, 30.0, 300.0);
}

} // namespace korvo
