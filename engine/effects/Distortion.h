#pragma once

namespace korvo {

// Waveshaper types, in the order of the "%s_dist_type" choices.
enum DistortionType : int { Diode, Clip, Sat, Bfz, Pdist, Fold, Crush };

// Per-use state of the distortion stage (only "Crush" uses it).
struct DistortionState {
    float held = 0.0f;
    float counter = 0.0f;
};

// Makeup gain for a drive (0..10) and type (0..6); 1 for drives below 0.001.
float distortionMakeup(int type, float drive);

// One sample through the waveshaper of the given type. Drives below 0.001
// return x untouched.
float distort(int type, DistortionState& state, float x, float drive, float makeup);

// The same for n samples in place, sample by sample in order.
void distortBlock(int type, DistortionState& state, float* x, int n, float drive, float makeup);

} // namespace korvo
