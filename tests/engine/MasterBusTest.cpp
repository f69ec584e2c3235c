#include "EffectsTestSupport.h"
#include "EngineTestSupport.h"
#include "effects/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korvo {
namespace {

float dbToGain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

Compressor preparedCompressor(float amount) {
    Compressor c;
    c.prepare(44100.0);
    c.beginBlock(amount);
    return c;
}

// Runs a mono signal through both sides and returns the output of the left.
std::vector<float> compress(Compressor& c, const std::vector<float>& in) {
    std::vector<float> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        float l = in[i], r = in[i];
        c.process(l, r);
        out[i] = l;
    }
    return out;
}

// Settled gain on steady signals, checked against the threshold, ratio, knee
// and makeup that the amount should give.
TEST(Compressor, SettledGain) {
    struct Case {
        float amount, amplitude;
        bool sineInput;
        double expectedDb;
        const char* why;
    };
    const Case cases[] = {
        {1.0f, 1.0f, true, -6.4 + 8.8, "full amount, full-scale sine: 8 dB over at 5:1"},
        {1.0f, 0.398107f, false, -0.75 * 0.8 + 8.8, "exactly at the -8 dB threshold: knee gives 0.75 S"},
        {1.0f, dbToGain(-11.0), false, 8.8, "3 dB under the threshold: below the knee"},
        {1.0f, dbToGain(-5.0), false, -3.0 * 0.8 + 8.8, "3 dB over: top of the knee"},
        {0.5f, 1.0f, true, -4.0 / 12.0 * (1.0 - 1.0 / 3.5) + 2.75, "half amount: 1 dB under a +1 dB threshold"},
        {0.25f, 1.0f, true, 0.9625, "quarter amount: below the knee, makeup only"},
        {1.0f, 0.1f, true, 8.8, "quiet sine gets the full makeup"},
    };
    for (const auto& c : cases) {
        auto comp = preparedCompressor(c.amount);
        // Period of 100 samples puts a sample on every crest.
        const auto in = c.sineInput ? test::sine(44100, 100.0, c.amplitude) : std::vector<float>(44100, c.amplitude);
        const auto out = compress(comp, in);
        const float gain = test::peak(out, 40000, 44100) / test::peak(in, 40000, 44100);
        // Between the crests of a sine the peak detector sags and the gain
        // creeps up by a few hundredths of a dB; steady levels settle exactly.
        const float tolerance = c.sineInput ? 4e-3f : 2e-4f;
        EXPECT_NEAR(gain, dbToGain(c.expectedDb), tolerance * dbToGain(c.expectedDb)) << c.why;
    }
    auto comp = preparedCompressor(1.0f);
    const auto out = compress(comp, test::sine(44100, 100.0, 1.0f));
    EXPECT_NEAR(test::peak(out, 40000, 44100), 1.318f, 0.005f);
}

// A step into loud signal is caught within a few ms; letting go takes far longer.
TEST(Compressor, AttackIsFastReleaseIsSlow) {
    auto comp = preparedCompressor(1.0f);
    std::vector<float> in(44100, 0.01f);
    std::fill(in.begin() + 22050, in.end(), 1.0f);
    const auto out = compress(comp, in);
    const auto gainDb = [&](size_t i) { return 20.0 * std::log10(out[i] / in[i]); };
    EXPECT_NEAR(gainDb(22049), 8.8, 1e-3);
    // One 3 ms time constant after the step: 63% of the way to -6.4 dB reduction.
    EXPECT_NEAR(gainDb(22050 + 132), 8.8 - 6.4 * (1.0 - std::exp(-132.0 / 132.3)), 0.05);
    EXPECT_NEAR(gainDb(44099), 2.4, 1e-3);

    std::vector<float> quiet(4410, 0.01f);
    const auto after = compress(comp, quiet);
    // 10 ms after the signal drops the reduction has barely moved.
    const double reductionAfter10ms = 20.0 * std::log10(after[440] / quiet[440]) - 8.8;
    EXPECT_LT(reductionAfter10ms, -6.2);
}

// Both sides get the same gain, set by the louder one, whichever side it is on.
TEST(Compressor, GainIsLinked) {
    const auto loud = test::sine(8820, 100.0, 1.0f);
    const auto soft = test::sine(8820, 37.0, 0.05f);
    for (const bool loudOnLeft : {true, false}) {
        auto comp = preparedCompressor(0.8f);
        auto reference = preparedCompressor(0.8f);
        for (size_t i = 0; i < loud.size(); ++i) {
            float l = loudOnLeft ? loud[i] : soft[i], r = loudOnLeft ? soft[i] : loud[i];
            comp.process(l, r);
            float l2 = loud[i], r2 = loud[i];
            reference.process(l2, r2);
            const float gain = loud[i] != 0.0f ? l2 / loud[i] : 0.0f;
            if (loud[i] != 0.0f) {
                ASSERT_NEAR((loudOnLeft ? l : r) / loud[i], gain, 1e-4f) << i;
            }
            if (soft[i] != 0.0f && loud[i] != 0.0f) {
                ASSERT_NEAR((loudOnLeft ? r : l) / soft[i], gain, 1e-4f) << i;
            }
        }
    }
}

// While bypassed nothing runs, and a new amount does not reset the detector:
// when it comes back, a quiet signal still gets the old reduction.
TEST(Compressor, StateResumesAfterBypass) {
    auto comp = preparedCompressor(1.0f);
    compress(comp, test::sine(44100, 100.0, 1.0f));
    const float reduction = comp.reductionDb;
    ASSERT_LT(reduction, -6.0f);

    comp.beginBlock(0.6f);
    comp.beginBlock(1.0f);
    EXPECT_EQ(comp.reductionDb, reduction);
    float l = 0.01f, r = 0.01f;
    comp.process(l, r);
    EXPECT_NEAR(l / 0.01f, dbToGain(reduction + 8.8), 1e-3f);

    auto fresh = preparedCompressor(1.0f);
    float fl = 0.01f, fr = 0.01f;
    fresh.process(fl, fr);
    EXPECT_NEAR(fl / 0.01f, dbToGain(8.8), 1e-3f);
}

// With the master section in its loudest setting, an engine with nothing
// playing still writes exact zeros: no effect leaks noise or offsets.
TEST(MasterBus, IdleEngineOutputsExactZeros) {
    auto engine = test::freshEngine();
    for (const auto& [key, value] : {std::pair{"comp", 127},
                                     {"master_dist", 5},
                                     {"master_drive", 127},
                                     {"volume", 127},
                                     {"rev_level", 127},
                                     {"rev_decay", 127},
                                     {"dly_level", 127},
                                     {"dly_fdbk", 127},
                                     {"dly_pp", 1}})
        test::set(*engine, key, value);
    const auto out = test::renderStereo(*engine, 44100);
    EXPECT_EQ(test::firstNonZero(out.left), -1);
    EXPECT_EQ(test::firstNonZero(out.right), -1);
}

// Once a hit through the reverb, the delay, master distortion and compressor
// has died away, the engine is back to exact zeros.
TEST(MasterBus, EngineReturnsToExactZerosAfterATail) {
    auto engine = test::freshEngine();
    for (const auto& [key, value] : {std::pair{"comp", 127},
                                     {"master_dist", 3},
                                     {"master_drive", 90},
                                     {"rs_rev", 127},
                                     {"rs_dly", 127},
                                     {"rev_decay", 127},
                                     {"rev_level", 127},
                                     {"dly_fdbk", 64},
                                     {"dly_level", 127}})
        test::set(*engine, key, value);
    engine->trigger(RS, 127, 1.0f);
    const auto out = test::renderStereo(*engine, 44100 * 10);
    if (test::firstNonZero(out.left) < 0)
        GTEST_SKIP() << "the rim shot does not sound yet";
    EXPECT_LT(test::lastNonZero(out.left), 44100 * 8);
    EXPECT_LT(test::lastNonZero(out.right), 44100 * 8);
}

} // namespace
} // namespace korvo
