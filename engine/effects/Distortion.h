#pragma once

namespace korvo {

// Per-use state of the distortion stage (only "Crush" uses it).
struct DistortionState {
    float held = 0.0f;
    float counter = 0.0f;
};

// Makeup gain for a drive (0..10) and type (0..6).
float distortionMakeup(int type, float drive);

// One sample through the waveshaper of the given type.
float distort(int type, DistortionState& state, float x, float drive, float makeup);

} // namespace korvo
