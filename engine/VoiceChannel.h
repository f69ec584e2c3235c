#pragma once

#include "effects/Distortion.h"

namespace korvo {

// The channel strip state of one voice.
struct VoiceChannel {
    float gain = 1.0f;     // velocity and accent gain of the last trigger
    float gate = 1.0f;     // 1 while open; falls to 0 during a choke or mute fade
    float fadeStep = 0.0f; // negative per-sample step while fading
    DistortionState distortion;
    float cachedDrive = -1.0f;
    float makeup = 1.0f;
    int cachedType = 0;
};

} // namespace korvo
