/*
 * Checks how the engine takes in parameters, tempo, triggers, mutes and resets, mostly by reading
 * its state back and not by judging sound. Engine tests start from freshEngine(), so the literals
 * 64 for bd_level and 1 for an untouched gain or gate are the state of a new engine. Table-driven
 * cases that change an engine build a new one per row, which keeps one row's settings out of the
 * next. The pan law and output guard are plain functions and are tested without an engine.
 */
#include "EngineTestSupport.h"
#include "OutputGuard.h"
#include "PanLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvo {
namespace {

using test::freshEngine;

TEST(EngineFrame, SetParameterParsesRoundsAndClamps) {
    struct Case {
        const char* key;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"bd_level", "200", 127}, {"bd_level", "-5", 0},   {"bd_level", "default", 64}, {"bd_level", "63.5", 64},
        {"bd_level", "80", 80},   {"bd_level", "abc", 0},  {"bd_level", "-0.4", 0},     {"volume", "default", 100},
        {"dly_time", "20", 15},   {"dly_time", "-3", 0},   {"dly_time", "default", 7},  {"hh_choke", "2.4", 2},
        {"master_dist", "7", 7},  {"master_dist", "9", 7},
    };
    for (const auto& c : cases) {
        auto engine = freshEngine();
        // Moves the value off its default first, so for bd_level and volume a "default" that did
        // nothing would leave 33 and fail. Unparsable text is accepted too: "abc" returns true and
        // stores 0.
        ASSERT_TRUE(engine->setParameter(c.key, "33"));
        ASSERT_TRUE(engine->setParameter(c.key, c.text)) << c.key;
        EXPECT_EQ(engine->value(findParameter(c.key)), c.expected) << c.key << " from " << c.text;
    }
    auto engine = freshEngine();
    // The level maps 0..127 onto 0..2, so the default 64 gives 2 * 64 / 127, about 1.008, and the
    // clamped 127 gives exactly 2.
    EXPECT_NEAR(engine->convertedValue(findParameter("bd_level")), 128.0f / 127.0f, 1e-6f);
    engine->setParameter("bd_level", "200");
    EXPECT_EQ(engine->convertedValue(findParameter("bd_level")), 2.0f);
}

// An out-of-range value still returns true and is stored at the limit of its own row, so 5 becomes
// 1 for dly_pp but 9 becomes 7 for master_dist. Only a row the engine does not own returns false.
TEST(EngineFrame, SetValueClampsByRowAndRefusesOtherRows) {
    struct Case {
        const char* key;
        int value;
        int expected;
    };
    const Case cases[] = {
        {"bd_level", 200, 127}, {"bd_level", -5, 0}, {"bd_level", 80, 80},  {"dly_time", 20, 15},
        {"dly_time", -3, 0},    {"hh_choke", 2, 2},  {"master_dist", 9, 7}, {"dly_pp", 5, 1},
    };
    for (const auto& c : cases) {
        auto engine = freshEngine();
        ASSERT_TRUE(engine->setValue(findParameter(c.key), c.value)) << c.key;
        EXPECT_EQ(engine->value(findParameter(c.key)), c.expected) << c.key << " from " << c.value;
    }
    // The mutes, fill and fill-every are host parameters but not the engine's.
    auto engine = freshEngine();
    for (const int row :
         {-1, kNumSoundParameters, findParameter("mute_bd"), findParameter("fill_every"), kNumHostParameters})
        EXPECT_FALSE(engine->setValue(row, 3)) << row;
    EXPECT_FALSE(engine->setParameter("mute_bd", "1"));
    EXPECT_EQ(engine->value(findParameter("bd_level")), 64);
}

TEST(EngineFrame, UnknownKeysAreRejectedWithoutChange) {
    auto engine = freshEngine();
    EXPECT_FALSE(engine->setParameter("bd_volume", "3"));
    EXPECT_FALSE(engine->setParameter("", "3"));
    // Keys are matched case-sensitively.
    EXPECT_FALSE(engine->setParameter("BD_LEVEL", "3"));
    EXPECT_EQ(engine->value(findParameter("bd_level")), 64);
}

TEST(EngineFrame, TempoAboveTwentyIsKept) {
    auto engine = freshEngine();
    EXPECT_TRUE(engine->setParameter("dly_bpm", "98.500000"));
    EXPECT_FLOAT_EQ(engine->tempo(), 98.5f);
    // The return value says that the key is known, not that the tempo changed: 15 and 20 both
    // return true and leave 98.5 in place. The limit is exclusive, and setTempo() applies the same
    // one.
    EXPECT_TRUE(engine->setParameter("dly_bpm", "15"));
    EXPECT_TRUE(engine->setParameter("dly_bpm", "20"));
    EXPECT_FLOAT_EQ(engine->tempo(), 98.5f);
    engine->setTempo(131.25);
    EXPECT_FLOAT_EQ(engine->tempo(), 131.25f);
    engine->setTempo(20.0);
    EXPECT_FLOAT_EQ(engine->tempo(), 131.25f);
}

TEST(EngineFrame, TriggerGainsFollowVelocityAndDepth) {
    struct Case {
        int voice;
        int velocity;
        int depth;
        float accent;
        float gain;
    };
    const float full = 253.0f / 127.0f;
    const Case cases[] = {
        {BD, 127, 127, 1.0f, 1.0f},        // driven voices are capped at 1
        {RS, 127, 127, 1.0f, full},        // undriven voices keep the full gain
        {RS, 127, 127, 1.5f, full * 1.5f}, // accent multiplies last
        {RS, 64, 127, 1.0f, (1.0f - (1.0f - 64.0f / 127.0f)) * full},
        {RS, 1, 0, 1.0f, full},     // no velocity depth: every velocity alike
        {CP, 200, 127, 1.0f, full}, // velocity limited to 127
        {SD, 30, 127, 2.0f, (1.0f - (1.0f - 30.0f / 127.0f)) * full * 2.0f},
    };
    for (const auto& c : cases) {
        auto engine = freshEngine();
        test::set(*engine, "vel_depth", c.depth);
        engine->trigger(static_cast<unsigned>(c.voice), c.velocity, c.accent);
        EXPECT_NEAR(engine->channel(c.voice).gain, c.gain, 1e-5f) << c.voice << " at " << c.velocity;
        EXPECT_EQ(engine->channel(c.voice).gate, 1.0f);
    }
}

TEST(EngineFrame, IgnoredTriggersChangeNothing) {
    auto engine = freshEngine();
    engine->trigger(RS, 0, 1.0f);
    engine->trigger(RS, -3, 1.0f);
    engine->trigger(16, 100, 1.0f);
    // An accepted hit at velocity 127 would have left 253 / 127 here, so a gain of 1 shows that
    // the calls were dropped.
    EXPECT_EQ(engine->channel(RS).gain, 1.0f);
    engine->setMuteMask(1u << RS);
    engine->trigger(RS, 127, 1.0f);
    EXPECT_EQ(engine->channel(RS).gain, 1.0f);
}

TEST(EngineFrame, ChokeModesFadeTheOtherHat) {
    struct Case {
        int choke;
        int first;
        int second;
        bool fades;
    };
    // Mode 0 never chokes, mode 1 lets only the closed hat cut the open one, and mode 2 works both
    // ways.
    const Case cases[] = {
        {0, OH, CH, false}, {1, OH, CH, true},  {2, OH, CH, true},
        {0, CH, OH, false}, {1, CH, OH, false}, {2, CH, OH, true},
    };
    for (const auto& c : cases) {
        auto engine = freshEngine();
        test::set(*engine, "hh_choke", c.choke);
        engine->trigger(static_cast<unsigned>(c.first), 100, 1.0f);
        engine->trigger(static_cast<unsigned>(c.second), 100, 1.0f);
        const float step = engine->channel(c.first).fadeStep;
        // A full fade lasts 2 ms: the gate drops by 1 / 88.2 per sample at 44100 Hz.
        if (c.fades)
            EXPECT_FLOAT_EQ(step, -1.0f / (0.002f * 44100.0f)) << c.choke;
        else
            EXPECT_EQ(step, 0.0f) << c.choke;
    }
}

TEST(EngineFrame, MuteStartsAFadeAndUnmuteStopsIt) {
    auto engine = freshEngine();
    engine->setMuteMask(1u << SD);
    EXPECT_FLOAT_EQ(engine->channel(SD).fadeStep, -1.0f / 88.2f);
    EXPECT_EQ(engine->channel(BD).fadeStep, 0.0f);
    // Nothing is rendered between the two masks, so this covers an unmute that arrives before the
    // fade has moved the gate.
    engine->setMuteMask(0);
    EXPECT_EQ(engine->channel(SD).fadeStep, 0.0f);
    EXPECT_EQ(engine->channel(SD).gate, 1.0f);
}

TEST(EngineFrame, PanLaw) {
    struct Case {
        int raw;
        float left;
        float right;
    };
    // The centre is 64, which leaves 64 steps to its left and 63 to its right. Raw 32 gives right
    // = 32 / 64, and raw 95 gives left = 1 - 31 / 63, about 0.508, so both ends reach exactly 0.
    const Case cases[] = {
        {0, 1.0f, 0.0f}, {127, 0.0f, 1.0f}, {64, 1.0f, 1.0f}, {32, 1.0f, 0.5f}, {95, 1.0f - 31.0f / 63.0f, 1.0f}};
    for (const auto& c : cases) {
        const auto g = panGains(c.raw);
        EXPECT_FLOAT_EQ(g.left, c.left) << c.raw;
        EXPECT_FLOAT_EQ(g.right, c.right) << c.raw;
    }
}

TEST(EngineFrame, OutputGuardSilencesInsteadOfClipping) {
    EXPECT_EQ(outputGuard(7.99f), 7.99f);
    EXPECT_EQ(outputGuard(-7.99f), -7.99f);
    EXPECT_EQ(outputGuard(8.0f), 0.0f);
    EXPECT_EQ(outputGuard(-100.0f), 0.0f);
    // NaN fails every ordered comparison, so the guard has to pass what lies inside the limit; a
    // test for magnitudes of 8 or more would let NaN through.
    EXPECT_EQ(outputGuard(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(outputGuard(std::numeric_limits<float>::infinity()), 0.0f);
}

TEST(EngineFrame, ResetKeepsSettingsMuteAndTempo) {
    auto engine = freshEngine();
    test::set(*engine, "bd_level", 99);
    test::set(*engine, "dly_time", 3);
    engine->setParameter("dly_bpm", "90");
    engine->setMuteMask(0x0102);
    engine->trigger(RS, 127, 1.0f);
    engine->reset();
    EXPECT_EQ(engine->value(findParameter("bd_level")), 99);
    EXPECT_EQ(engine->value(findParameter("dly_time")), 3);
    EXPECT_EQ(engine->muteMask(), 0x0102);
    EXPECT_FLOAT_EQ(engine->tempo(), 90.0f);
    // Gain belongs to the sounding voice and not to the settings, so it returns to its initial 1.
    EXPECT_EQ(engine->channel(RS).gain, 1.0f);
}

TEST(EngineFrame, PreparedEngineIsSilent) {
    auto engine = freshEngine();
    const auto out = test::renderStereo(*engine, 4096);
    for (size_t i = 0; i < out.left.size(); ++i) {
        // ASSERT ends the test at the first bad sample, where EXPECT could report thousands.
        ASSERT_EQ(out.left[i], 0.0f);
        ASSERT_EQ(out.right[i], 0.0f);
    }
}

} // namespace
} // namespace korvo
