/*
 * Checks the sample-rate conversion between the engine and a device by striking one bass drum and
 * comparing renders. The helper builds a new engine and adaptor on every call, so two renders
 * differ only in rate, block sizes or channel count. Direct engine output serves as the reference
 * where exact samples can be predicted, and comparisons are bit for bit except in the mono case.
 */
#include "RateAdaptor.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvo {
namespace {

// Renders n device samples through a fresh adaptor and engine, in blocks of
// the given sizes (repeated), after a bass drum hit.
test::Stereo renderAt(double rate, int n, std::vector<int> blocks, bool mono = false) {
    auto engine = test::freshEngine();
    RateAdaptor adaptor;
    adaptor.prepare(rate);
    engine->trigger(BD, 127, 1.0f);
    test::Stereo out{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n))};
    for (int done = 0, b = 0; done < n; ++b) {
        // The sizes repeat and the last block is cut to fit: 4000 samples in blocks of 333, 1 and
        // 1000 end with one of 998.
        const int size = std::min(blocks[static_cast<size_t>(b) % blocks.size()], n - done);
        // A null right pointer asks for mono, which leaves out.right at its initial zeros.
        adaptor.render(*engine, out.left.data() + done, mono ? nullptr : out.right.data() + done, nullptr, size);
        done += size;
    }
    return out;
}

TEST(RateAdaptor, EngineRateIsBitIdentical) {
    auto engine = test::freshEngine();
    engine->trigger(BD, 127, 1.0f);
    const auto direct = test::renderStereo(*engine, 4000);
    const auto adapted = renderAt(44100.0, 4000, {333, 1, 1000});
    // Without this, two silent renders would pass as equal.
    ASSERT_GT(*std::max_element(direct.left.begin(), direct.left.end()), 0.01f);
    EXPECT_EQ(adapted.left, direct.left);
    EXPECT_EQ(adapted.right, direct.right);
}

TEST(RateAdaptor, LatencyByRate) {
    EXPECT_EQ(RateAdaptor::latencyFor(44100.0), 0);
    // One engine sample rounded up to whole device samples: 48000 / 44100 is about 1.09, giving 2.
    // The engine's own rate needs no interpolation and has no delay.
    EXPECT_EQ(RateAdaptor::latencyFor(48000.0), 2);
    EXPECT_EQ(RateAdaptor::latencyFor(96000.0), 3);
    EXPECT_EQ(RateAdaptor::latencyFor(88200.0), 2);
    EXPECT_EQ(RateAdaptor::latencyFor(22050.0), 1);
}

TEST(RateAdaptor, BlockSizesDoNotChangeTheOutput) {
    for (double rate : {48000.0, 96000.0, 32000.0}) {
        const auto whole = renderAt(rate, 6000, {6000});
        // Block edges fall between engine samples here, so the fractional position must carry over
        // from call to call.
        const auto odd = renderAt(rate, 6000, {1, 7, 333, 256, 1023});
        EXPECT_EQ(odd.left, whole.left) << rate;
        EXPECT_EQ(odd.right, whole.right) << rate;
    }
}

TEST(RateAdaptor, InterpolatesTheEngineSignal) {
    // At twice the engine rate every other output sample is an engine sample
    // and the ones between are midpoints, one engine sample behind.
    auto engine = test::freshEngine();
    engine->trigger(BD, 127, 1.0f);
    const auto direct = test::renderStereo(*engine, 1000);
    const auto doubled = renderAt(88200.0, 2000, {512});
    // For i = 1, output 2 is engine sample 0 and output 3 lies halfway between samples 0 and 1.
    for (size_t i = 1; i < 1000; ++i) {
        const float previous = direct.left[i - 1], current = direct.left[i];
        ASSERT_EQ(doubled.left[2 * i], direct.left[i - 1]) << i;
        ASSERT_EQ(doubled.left[2 * i + 1], static_cast<float>(previous + (current - previous) * 0.5)) << i;
    }
}

TEST(RateAdaptor, MonoIsTheAverageOfBothSides) {
    for (double rate : {44100.0, 48000.0}) {
        const auto stereo = renderAt(rate, 3000, {512});
        const auto mono = renderAt(rate, 3000, {512}, true);
        for (size_t i = 0; i < 3000; ++i)
            ASSERT_FLOAT_EQ(mono.left[i], (stereo.left[i] + stereo.right[i]) * 0.5f) << rate << " " << i;
    }
}

} // namespace
} // namespace korvo
