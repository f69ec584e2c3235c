#include "Distortion.h"

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

constexpr float kMinDrive = 0.001f;
// Drive over which the blended types fade in from dry.
constexpr float kBlendDrive = 0.8f;

// Three alternating reflections at +1 and -1.
float fold(float v) {
    for (int i = 0; i < 3; ++i) {
        if (v > 1.0f)
            v = 2.0f - v;
        if (v < -1.0f)
            v = -2.0f - v;
    }
    return v;
}

// Quantised to 9/e + 1.5 levels per unit and held for 1 + 1.7 (e - 1) samples.
float crush(DistortionState& state, float x, float e) {
    const float levels = 9.0f / e + 1.5f;
    const float c = std::floor(x * levels + 0.5f) / levels;
    const float hold = e < 1.0f ? 1.0f : 1.0f + 1.7f * (e - 1.0f);
    state.counter += 1.0f;
    if (state.counter >= hold) {
        state.counter -= hold;
        state.held = c;
        return c;
    }
    return state.held;
}

} // namespace

float distortionMakeup(int type, float drive) {
    if (drive < kMinDrive)
        return 1.0f;
    const float e = 1.0f + drive;
    switch (type) {
    case Diode: return 0.5f / std::tanh(0.5f * drive);
    case Clip: return std::pow(e, 0.6f);
    case Sat: return std::pow(e, 0.42f);
    case Bfz: return std::pow(e, 0.65f);
    case Pdist: return std::pow(e, 0.45f);
    case Fold: return std::sqrt(e);
    default: return 1.0f;
    }
}

float distort(int type, DistortionState& state, float x, float drive, float makeup) {
    if (drive < kMinDrive)
        return x;
    const float e = 1.0f + drive;
    const float f = e * x;
    float g;
    switch (type) {
    case Diode: return std::tanh(x * drive) * makeup;
    case Clip: return std::clamp(f, -1.0f, 1.0f) / makeup;
    case Fold: return fold(f) / makeup;
    case Sat: {
        const float s = f + 0.08f * e * x * x;
        g = (0.35f * x + 0.8775f * s / (std::fabs(s) + 1.0f)) / makeup;
        break;
    }
    case Bfz: {
        const float h = std::clamp((e - 0.85f) / 1.15f, 0.0f, 1.0f);
        const float s = 2.5f * e * x + 0.22f;
        // 0.180327863 is the shaper's output for silence.
        g = ((1.0f - h) * x + 1.05f * h * (s / (std::fabs(s) + 1.0f) - 0.180327863f)) / makeup;
        break;
    }
    case Pdist: {
        const float p = std::clamp(f + 0.12f, -1.0f, 1.0f);
        // 0.119424 is the cubic at the 0.12 bias point.
        g = (p - p * p * p / 3.0f - 0.119424f) * 1.0141988f / makeup;
        break;
    }
    case Crush: g = crush(state, x, e); break;
    default: return x;
    }
    if (drive < kBlendDrive)
        return x + (g - x) * drive / kBlendDrive;
    return g;
}

} // namespace korvo
