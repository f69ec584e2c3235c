#pragma once

#include "Voices.h"

namespace korvo {

// The parts of the stereo mix, for renders that keep them apart: each
// voice's dry signal through its strip and pan, the reverb's return and the
// delay's return, every one a stereo pair at the master volume. Without the
// master drive and compressor they add up to the mix (to float rounding).
// Channels 2v and 2v + 1 are voice v's left and right.
inline constexpr int kReverbPart = 2 * kNumVoices;
inline constexpr int kDelayPart = kReverbPart + 2;
inline constexpr int kPartChannels = kDelayPart + 2;

} // namespace korvo
