#include "effects/Distortion.h"
#include "EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace korvo {
namespace {

constexpr std::array<const char*, 7> kTypeNames = {"Diode", "Clip", "SAT", "BFZ", "PDIST", "Fold", "Crush"};

// One sample through a fresh stage with its own makeup.
float shapeOnce(int type, float x, float drive) {
    DistortionState state;
    return distort(type, state, x, drive, distortionMakeup(type, drive));
}

std::vector<float> shapeAll(int type, const std::vector<float>& in, float drive) {
    DistortionState state;
    const float makeup = distortionMakeup(type, drive);
    std::vector<float> out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = distort(type, state, in[i], drive, makeup);
    return out;
}

TEST(Distortion, TransferPoints) {
    struct Case {
        int type;
        float drive, x, expected;
        const char* why;
    };
    const Case cases[] = {
        {Diode, 10.0f, 0.5f, 0.5f, "makeup keeps 0.5 at 0.5"},
        {Diode, 2.0f, 0.5f, 0.5f, "makeup keeps 0.5 at 0.5"},
        {Diode, 0.3f, -0.5f, -0.5f, "makeup keeps -0.5 at -0.5"},
        {Diode, 10.0f, 1.0f, 0.5000454f, "ceiling 0.5 / tanh(5)"},
        {Clip, 10.0f, 0.5f, 0.2372271f, "clamps at 1 / 11^0.6"},
        {Clip, 10.0f, -2.0f, -0.2372271f, "clamps at -1 / 11^0.6"},
        {Clip, 10.0f, 0.02f, 0.05218997f, "linear below the clamp"},
        {Clip, 0.5f, 0.5f, 0.5880395f, "no low-drive blend"},
        {Sat, 0.0011f, 0.5f, 0.4999659f, "barely above the minimum is nearly dry"},
        {Sat, 0.4f, 0.5f, 0.4864524f, "half blended at 0.4"},
        {Sat, 10.0f, 0.5f, 0.3367504f, "positive side"},
        {Sat, 10.0f, -0.5f, -0.3334086f, "asymmetric negative side"},
        {Bfz, 0.4f, 0.5f, 0.4522575f, "half blended at 0.4"},
        {Bfz, 0.9f, 0.2f, 0.2381294f, "partly dry through h"},
        {Bfz, 10.0f, 0.5f, 0.1663432f, "positive side"},
        {Bfz, 10.0f, -0.5f, -0.2455813f, "biased negative side"},
        {Pdist, 0.4f, 0.5f, 0.4752407f, "half blended at 0.4"},
        {Pdist, 2.0f, 0.1f, 0.1706628f, "inside the cubic"},
        {Pdist, 10.0f, 1.0f, 0.1886585f, "clamped top"},
        {Pdist, 10.0f, -1.0f, -0.2709998f, "clamped bottom"},
        {Fold, 0.5f, 1.0f, 0.4082483f, "f = 1.5 folds to 0.5 / m"},
        {Fold, 0.5f, -1.0f, -0.4082483f, "f = -1.5 folds to -0.5 / m"},
        {Fold, 2.5f, 1.0f, -0.2672612f, "f = 3.5 folds twice to -0.5 / m"},
        {Fold, 1.0f, 0.25f, 0.3535534f, "inside the folds, no blend"},
        {Fold, 10.0f, 1.5f, 1.356801f, "f = 16.5 is not fully folded back"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(shapeOnce(c.type, c.x, c.drive), c.expected, 2e-6f * std::max(1.0f, std::fabs(c.expected)))
            << kTypeNames[static_cast<size_t>(c.type)] << " drive " << c.drive << " x " << c.x << ": " << c.why;
}

// Below the minimum drive every type, the master path's Crush included, is a
// wire and touches no state.
TEST(Distortion, BelowMinimumDriveIsAWire) {
    const auto in = test::sine(200, 37.0, 0.9f);
    for (int type = 0; type < 7; ++type) {
        for (const float drive : {0.0f, 0.0009f}) {
            EXPECT_EQ(distortionMakeup(type, drive), 1.0f) << kTypeNames[static_cast<size_t>(type)];
            DistortionState state;
            for (const float x : in)
                ASSERT_EQ(distort(type, state, x, drive, 1.0f), x) << kTypeNames[static_cast<size_t>(type)];
            EXPECT_EQ(state.counter, 0.0f);
            EXPECT_EQ(state.held, 0.0f);
        }
    }
}

TEST(Distortion, SilenceStaysSilentAndSineStaysBounded) {
    const auto in = test::sine(4410, 100.0, 1.0f);
    struct Bound {
        int type;
        float drive, maxPeak;
    };
    // Peaks of a full-scale sine at drive 10: makeup gains keep every type near unity.
    const Bound bounds[] = {
        {Diode, 10.0f, 0.50005f}, {Clip, 10.0f, 0.23723f}, {Sat, 10.0f, 0.42349f},   {Bfz, 10.0f, 0.25298f},
        {Pdist, 10.0f, 0.27100f}, {Fold, 10.0f, 0.30152f}, {Crush, 10.0f, 0.86275f},
    };
    for (const auto& b : bounds) {
        const char* name = kTypeNames[static_cast<size_t>(b.type)];
        for (const float drive : {0.3f, 1.0f, 4.0f, b.drive}) {
            const auto silent = shapeAll(b.type, std::vector<float>(64, 0.0f), drive);
            EXPECT_EQ(test::peak(silent), 0.0f) << name << " drive " << drive;
        }
        const auto out = shapeAll(b.type, in, b.drive);
        EXPECT_LE(test::peak(out), b.maxPeak) << name;
        EXPECT_GT(test::peak(out), 0.5f * b.maxPeak) << name;
    }
}

// The blended types fade in over the first 0.8 of drive: their distance from
// the dry sine grows steadily from nothing.
TEST(Distortion, LowDriveBlendFadesTheEffectIn) {
    const auto in = test::sine(2000, 100.0, 0.8f);
    for (const int type : {Sat, Bfz, Pdist, Crush}) {
        float previous = 0.0f;
        for (const float drive : {0.0011f, 0.1f, 0.3f, 0.5f, 0.7f}) {
            const auto out = shapeAll(type, in, drive);
            float diff = 0.0f;
            for (size_t i = 0; i < in.size(); ++i)
                diff = std::max(diff, std::fabs(out[i] - in[i]));
            if (drive < 0.01f) {
                EXPECT_LT(diff, 0.003f) << kTypeNames[static_cast<size_t>(type)];
            }
            EXPECT_GT(diff, previous) << kTypeNames[static_cast<size_t>(type)] << " drive " << drive;
            previous = diff;
        }
    }
}

// Crush holds each quantised value for 1 + 1.7 (e - 1) samples on average and
// quantises to 9 / e + 1.5 levels per unit; the makeup is not applied.
TEST(Distortion, CrushHoldsAndQuantises) {
    struct Case {
        float drive;
        double hold, levelsPerUnit;
    };
    const Case cases[] = {{10.0f, 18.0, 2.3181818}, {3.0f, 6.1, 3.75}, {1.0f, 2.7, 6.0}};
    // Five values that quantise to five different levels at each drive; no hold
    // length is a multiple of five, so every new hold shows as a change.
    const float pattern[] = {-0.9f, -0.45f, 0.0f, 0.45f, 0.9f};
    std::vector<float> in(6100);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = pattern[i % 5];
    for (const auto& c : cases) {
        DistortionState state;
        std::vector<float> out(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = distort(Crush, state, in[i], c.drive, 123.0f); // a makeup that must be ignored
        std::vector<size_t> starts;                                 // samples where a new value is taken
        for (size_t i = 1; i < out.size(); ++i) {
            const double steps = out[i] * c.levelsPerUnit;
            ASSERT_NEAR(steps, std::round(steps), 1e-4) << "drive " << c.drive << " sample " << i;
            if (out[i] != out[i - 1]) {
                starts.push_back(i);
                EXPECT_NEAR(out[i], std::floor(in[i] * c.levelsPerUnit + 0.5) / c.levelsPerUnit, 1e-5);
            }
        }
        for (size_t k = 1; k < starts.size(); ++k) {
            const double run = static_cast<double>(starts[k] - starts[k - 1]);
            EXPECT_TRUE(run == std::floor(c.hold) || run == std::ceil(c.hold))
                << "drive " << c.drive << " held " << run << " samples";
        }
        EXPECT_NEAR(static_cast<double>(starts.size()), static_cast<double>(in.size()) / c.hold, 2.0)
            << "drive " << c.drive;
    }
    // Half-way between two levels rounds up, also below zero: -1.5 steps of 1/6 is -1/6.
    DistortionState state;
    float out = 0.0f;
    for (int i = 0; i < 10; ++i)
        out = distort(Crush, state, -0.25f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(out, -1.0f / 6.0f);
}

// Each use keeps its own hold: two sides interleaved sample by sample give the
// same result as each side alone.
TEST(Distortion, CrushStateIsPerUse) {
    const auto a = test::sine(1000, 90.0, 0.9f);
    const auto b = test::sine(1000, 23.0, 0.4f);
    const auto aloneA = shapeAll(Crush, a, 7.0f);
    const auto aloneB = shapeAll(Crush, b, 7.0f);
    DistortionState left, right;
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(distort(Crush, left, a[i], 7.0f, 1.0f), aloneA[i]);
        ASSERT_EQ(distort(Crush, right, b[i], 7.0f, 1.0f), aloneB[i]);
    }
}

} // namespace
} // namespace korvo
