#pragma once

#include <cmath>

namespace korvo {

// Towards zero onto a grid of 1/2048. The reverb's combs and the delay's
// lines store their samples this way, so that a decaying tail ends in exact
// zeros and the effect can fall asleep.
inline float quantise(float v) { return std::trunc(v * 2048.0f) * (1.0f / 2048.0f); }

} // namespace korvo
