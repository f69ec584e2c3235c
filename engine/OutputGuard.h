#pragma once

#include <cmath>

namespace korvo {

// The last line of defence on every output: a sample of magnitude 8.0 or more,
// or NaN, becomes silence instead of being clipped.
inline float outputGuard(float x) { return std::fabs(x) < 8.0f ? x : 0.0f; }

} // namespace korvo
