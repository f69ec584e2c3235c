#pragma once

#include <array>
#include <optional>

namespace korvo {

// Tempo from taps: from the second tap on, the mean of the last three
// intervals at most, in BPM to one decimal within 30..300. A tap more than
// two seconds after the one before (or not after it) starts over. No
// storage beyond the last four taps.
class TapTempo {
  public:
    std::optional<double> tap(double seconds);

  private:
    std::array<double, 4> taps_{};
    int count_ = 0;
};

} // namespace korvo
