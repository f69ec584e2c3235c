/*
 * Shapes samples with one of seven distortion curves, either singly or as a block, using the same
 * per-sample functions for both so that the results agree. The caller gets makeup from
 * distortionMakeup for the same type and drive and passes it in, which keeps that tanh or power
 * out of the sample loop. Drives under kMinDrive bypass everything, and types outside the list
 * leave the signal as it is.
 */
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
    // 3.5 becomes -1.5 and then -0.5 in one round. Three rounds bring inputs from -11 to 13 into
    // -1..1, which covers a full-scale sample at drive 10, where e is 11; larger values can remain
    // outside.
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
    // At drive 1, e is 2: there are 6 levels per unit, so 0.4 becomes 2/6, and the hold is 2.7
    // samples.
    const float levels = 9.0f / e + 1.5f;
    const float c = std::floor(x * levels + 0.5f) / levels;
    const float hold = e < 1.0f ? 1.0f : 1.0f + 1.7f * (e - 1.0f);
    state.counter += 1.0f;
    if (state.counter >= hold) {
        // Subtracting the hold instead of clearing the counter keeps the fraction. From zero, a
        // hold of 2.7 takes new values after 3, 3, 3 and then 2 samples, averaging close to 2.7.
        state.counter -= hold;
        state.held = c;
        return c;
    }
    return state.held;
}

// The shapers, one sample each; e = 1 + drive.
inline float diode(float x, float drive, float makeup) { return std::tanh(x * drive) * makeup; }
inline float clip(float x, float e, float makeup) { return std::clamp(e * x, -1.0f, 1.0f) / makeup; }
inline float folded(float x, float e, float makeup) { return fold(e * x) / makeup; }

inline float sat(float x, float e, float makeup) {
    const float f = e * x;
    // The squared term has the same sign for both halves of the wave, which makes the curve
    // asymmetric.
    const float s = f + 0.08f * e * x * x;
    return (0.35f * x + 0.8775f * s / (std::fabs(s) + 1.0f)) / makeup;
}

inline float bfz(float x, float e, float makeup) {
    // The share of the shaped signal reaches 1 at e = 2, that is drive 1; at drive 0.5 it is about
    // 0.57. Below kBlendDrive, blend fades the result once more.
    const float h = std::clamp((e - 0.85f) / 1.15f, 0.0f, 1.0f);
    const float s = 2.5f * e * x + 0.22f;
    // 0.180327863 is the shaper's output for silence.
    return ((1.0f - h) * x + 1.05f * h * (s / (std::fabs(s) + 1.0f) - 0.180327863f)) / makeup;
}

inline float pdist(float x, float e, float makeup) {
    // The cubic is flat at -1 and 1, so the clamp joins it without a corner.
    const float p = std::clamp(e * x + 0.12f, -1.0f, 1.0f);
    // 0.119424 is the cubic at the 0.12 bias point.
    return (p - p * p * p / 3.0f - 0.119424f) * 1.0141988f / makeup;
}

// The blended types fade in from dry below kBlendDrive.
inline float blend(float x, float g, float drive) {
    // At drive 0.4 the result is half dry and half shaped; at 0.8 the fade meets g without a jump.
    return drive < kBlendDrive ? x + (g - x) * drive / kBlendDrive : g;
}

// One shaper over a block, the type chosen once.
template <typename Shape> void shapeEach(float* x, int n, Shape shape) {
    for (int i = 0; i < n; ++i)
        x[i] = shape(x[i]);
}

} // namespace

float distortionMakeup(int type, float drive) {
    if (drive < kMinDrive)
        return 1.0f;
    const float e = 1.0f + drive;
    switch (type) {
    // Diode multiplies by its makeup, while the other shapers that take one divide by it. This
    // value lets an input of 0.5 come out at 0.5 for any drive; the early return above keeps the
    // division away from zero.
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
    switch (type) {
    case Diode: return diode(x, drive, makeup);
    case Clip: return clip(x, e, makeup);
    case Fold: return folded(x, e, makeup);
    case Sat: return blend(x, sat(x, e, makeup), drive);
    case Bfz: return blend(x, bfz(x, e, makeup), drive);
    case Pdist: return blend(x, pdist(x, e, makeup), drive);
    case Crush: return blend(x, crush(state, x, e), drive);
    default: return x;
    }
}

void distortBlock(int type, DistortionState& state, float* x, int n, float drive, float makeup) {
    if (drive < kMinDrive)
        return;
    const float e = 1.0f + drive;
    switch (type) {
    case Diode: shapeEach(x, n, [=](float v) { return diode(v, drive, makeup); }); break;
    case Clip: shapeEach(x, n, [=](float v) { return clip(v, e, makeup); }); break;
    case Fold: shapeEach(x, n, [=](float v) { return folded(v, e, makeup); }); break;
    case Sat: shapeEach(x, n, [=](float v) { return blend(v, sat(v, e, makeup), drive); }); break;
    case Bfz: shapeEach(x, n, [=](float v) { return blend(v, bfz(v, e, makeup), drive); }); break;
    case Pdist: shapeEach(x, n, [=](float v) { return blend(v, pdist(v, e, makeup), drive); }); break;
    case Crush: {
        DistortionState s = state;
        shapeEach(x, n, [&](float v) { return blend(v, crush(s, v, e), drive); });
        // Without this the next block would resume from the old held value and counter, and no
        // longer match sample-by-sample calls of distort.
        state = s;
        break;
    }
    default: break;
    }
}

} // namespace korvo
