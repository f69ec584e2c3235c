/*
 * Checks pan and mute on rendered audio, with the bass drum as the test voice. Each pan case
 * triggers a new engine and compares left with right sample by sample. The mute test keeps one
 * engine through ringing, muting, a trigger while muted and unmuting, so its steps depend on their
 * order.
 */
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

namespace korvo {
namespace {

using namespace test;

TEST(ChannelStripAudio, PanPlacesTheVoice) {
    struct Case {
        int pan;
        float rightPerLeft; // right / left; a negative value means left is silent
    };
    const Case cases[] = {{0, 0.0f}, {32, 0.5f}, {64, 1.0f}, {127, -1.0f}};
    for (const auto& c : cases) {
        auto engine = engineWith({{"bd_pan", c.pan}});
        engine->trigger(BD, 127, 1.0f);
        const auto s = renderStereo(*engine, 4096);
        const auto& loud = c.rightPerLeft < 0.0f ? s.right : s.left;
        // Without this check a silent render would pass, since zero matches any ratio.
        ASSERT_GT(peak(loud, 0, loud.size()), 0.1) << c.pan;
        for (size_t i = 0; i < s.left.size(); ++i) {
            if (c.rightPerLeft < 0.0f)
                ASSERT_EQ(s.left[i], 0.0f) << c.pan;
            else
                ASSERT_EQ(s.right[i], c.rightPerLeft * s.left[i]) << c.pan << " at " << i;
        }
    }
}

TEST(ChannelStripAudio, MutedVoiceFadesWithin2msAndIgnoresTriggers) {
    // 88.2 samples are 2 ms at 44.1 kHz; rounded up, the 89th sample is the first silent one.
    const size_t ring = 2000, fade = 89;
    const auto unmuted = hit(BD, ring + 400, {{"bd_decay", 127}});

    auto engine = engineWith({{"bd_decay", 127}});
    engine->trigger(BD, 127, 1.0f);
    renderLeft(*engine, ring);
    engine->setMuteMask(1u << BD);
    const auto x = renderLeft(*engine, 400);
    // A linear fade of the ringing voice over 88.2 samples, then silence.
    for (size_t i = 0; i < fade - 1; ++i) {
        // The gate has already dropped one step on the first sample: 1 - 1 / 88.2 is about 0.989.
        const double gate = 1.0 - static_cast<double>(i + 1) / 88.2;
        EXPECT_NEAR(x[i], unmuted[ring + i] * gate, 1e-4) << i;
    }
    for (size_t i = fade - 1; i < x.size(); ++i)
        ASSERT_EQ(x[i], 0.0f) << i;

    engine->trigger(BD, 127, 1.0f);
    EXPECT_FALSE(engine->isSounding(BD));
    const auto ignored = renderLeft(*engine, 4096);
    EXPECT_EQ(peak(ignored, 0, ignored.size()), 0.0);

    // Unmuted, the next trigger sounds again.
    engine->setMuteMask(0);
    engine->trigger(BD, 127, 1.0f);
    const auto back = renderLeft(*engine, 4096);
    EXPECT_GT(peak(back, 0, back.size()), 0.1);
}

} // namespace
} // namespace korvo
