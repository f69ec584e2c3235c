/*
 * Checks how a processor reads the arguments of setLane and setSteps, with each result read back
 * through copyPattern. The two follow opposite rules: setLane clamps numbers and refuses only a
 * bad velocity row, while setSteps takes its arguments whole or not at all. Both share the order
 * voice, low and high half of the steps, length, rate, accent halves, velocities, fill, fill
 * accents, fill velocities; setSteps adds four masks of what was touched.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halden {
namespace {

using namespace test;

// One byte is two hex digits per step, so a lane's velocity row needs 64 repeats and a fill's row
// 16.
juce::String repeatedHex(int count, const char* byte) {
    juce::String s;
    for (int i = 0; i < count; ++i)
        s << byte;
    return s;
}

TEST(LaneEdit, VoiceIsClampedAndHalvesJoin) {
    auto p = makeStandalone();
    p->setLane({20, 1, 0, 16, 3});
    EXPECT_EQ(p->copyPattern().lane[15], 1u);
    p->setLane({-3, 2, 0, 16, 3});
    EXPECT_EQ(p->copyPattern().lane[0], 2u);
    // 256 is bit 8 of the high half, and 32 + 8 = 40.
    p->setLane({4, 0, 256, 16, 3}); // bit 40 through the high half
    EXPECT_EQ(p->copyPattern().lane[4], uint64_t{1} << 40);
    // Widened with its sign, -1 would also set steps 32 to 63, though the high half given is 0.
    p->setLane({4, -1, 0, 16, 3}); // a signed low half is still 32 bits
    EXPECT_EQ(p->copyPattern().lane[4], 0xFFFFFFFFu);
}

// Numbers far beyond what the arguments can mean are clamped like any other,
// never converted beyond an integer's range (undefined, and caught by the
// sanitized build): a voice of 1e74 is the last voice, a length of -1e300 the
// shortest, NaN reads as 0.
TEST(LaneEdit, NumbersBeyondAnyIntegerAreClamped) {
    auto p = makeStandalone();
    const double nan = std::nan("");
    p->setLane({1.569e74, 0x3, 1e300, -1e300, 1e19});
    const auto last = p->copyPattern();
    EXPECT_EQ(last.length[15], 1);
    EXPECT_EQ(last.rate[15], 5);
    // Only step 0 is compared, which leaves open what 1e300 makes of the high half.
    EXPECT_EQ(last.lane[15] & 0x1u, 0x1u);
    p->setLane({nan, nan, nan, 16, nan, -1e300, 1e300, juce::var(), 1e74, -1e74});
    const auto first = p->copyPattern();
    EXPECT_EQ(first.lane[0], 0u);
    EXPECT_EQ(first.length[0], 16);
    EXPECT_EQ(first.rate[0], 0);
    // Texts read by their number.
    p->setLane({"2", "5", "0", "8", "3"});
    EXPECT_EQ(p->copyPattern().lane[2], 5u);
    EXPECT_EQ(p->copyPattern().length[2], 8);
}

TEST(LaneEdit, TooFewArgumentsChangeNothing) {
    auto p = makeStandalone();
    // The rate, the fifth argument, is missing, so the 5 must not reach the lane.
    p->setLane({2, 5, 0, 16});
    EXPECT_EQ(p->copyPattern().lane[2], 0u);
}

TEST(LaneEdit, FiveArgumentsClearAccentsAndKeepTheRest) {
    auto p = makeStandalone();
    // Fills the optional fields first, so that the shorter call below has something to keep.
    p->setLane({1, 0xFF, 0, 16, 3, 0x0F, 0, repeatedHex(64, "40"), 0x3, 0x1, repeatedHex(16, "20")});
    p->setLane({1, 0xF0, 0, 12, 9});
    const auto pattern = p->copyPattern();
    EXPECT_EQ(pattern.lane[1], 0xF0u);
    EXPECT_EQ(pattern.accent[1], 0u);
    EXPECT_EQ(pattern.length[1], 12);
    EXPECT_EQ(pattern.rate[1], 5);
    EXPECT_EQ(pattern.vel[1][0], 0x40);
    EXPECT_EQ(pattern.fill[1], 0x3);
    EXPECT_EQ(pattern.fillacc[1], 0x1);
    EXPECT_EQ(pattern.fillvel[1][15], 0x20);
}

TEST(LaneEdit, AccentsOutsideTheLaneAreCleared) {
    auto p = makeStandalone();
    // Accents 0 to 3 and 32 are asked for, but only steps 0 and 1 are on, so 0x3 is left.
    p->setLane({0, 0x3, 0, 16, 3, 0xF, 0x1});
    EXPECT_EQ(p->copyPattern().accent[0], 0x3u);
}

TEST(LaneEdit, VelocityTexts) {
    struct Case {
        const char* what;
        juce::String velocities;
        int expectedStep0;
    };
    // A refused row leaves step 0 at the 110 a new processor has. The row ending in 80 shows that
    // one bad byte rejects all of it: taken in part, step 0 would read 16.
    const Case cases[] = {
        {"valid", repeatedHex(63, "7f") + "01", 127},
        {"upper case", "7F" + repeatedHex(63, "10"), 127},
        {"a zero byte refuses the row", "00" + repeatedHex(63, "10"), 110},
        {"a byte above 127 refuses the row", repeatedHex(63, "10") + "80", 110},
        {"wrong length", repeatedHex(63, "10"), 110},
        {"not hexadecimal", "zz" + repeatedHex(63, "10"), 110},
    };
    for (const auto& c : cases) {
        // A new processor for each case, since a row accepted earlier would stay in place of the
        // 110.
        auto p = makeStandalone();
        p->setLane({3, 1, 0, 16, 3, 0, 0, c.velocities});
        EXPECT_EQ(p->copyPattern().vel[3][0], c.expectedStep0) << c.what;
    }
}

// Unlike a lane's row, a fill row with bytes outside 1 to 127 is accepted: 00 becomes 1 and ff
// becomes 127.
TEST(LaneEdit, FillVelocitiesAreClampedPerStep) {
    auto p = makeStandalone();
    p->setLane({5, 0, 0, 16, 3, 0, 0, juce::var(), 0xFFFF, 0, "00ff" + repeatedHex(14, "33")});
    const auto pattern = p->copyPattern();
    EXPECT_EQ(pattern.fillvel[5][0], 1);
    EXPECT_EQ(pattern.fillvel[5][1], 127);
    EXPECT_EQ(pattern.fillvel[5][2], 0x33);
    p->setLane({5, 0, 0, 16, 3, 0, 0, juce::var(), 0xFFFF, 0, "ff"}); // wrong length: row kept
    EXPECT_EQ(p->copyPattern().fillvel[5][1], 127);
}

// "seqSteps" arguments: lane 2 as a page has it (step 1 on at velocity 100,
// fill step 0 on) with step 1 and fill step 0 touched.
juce::Array<juce::var> stepsArguments() {
    // In the velocity row, 6e is 110 and 64 is 100, for step 1. The last four values are the
    // touched steps in two halves (0x2 is step 1), the touched fill steps and the lane flags.
    return juce::Array<juce::var>(juce::var(2), 0x2, 0, 16, 3, 0, 0, "6e64" + repeatedHex(62, "6e"), 0x1, 0,
                                  repeatedHex(16, "6e"), 0x2, 0, 0x1, 0);
}

// The page's lane holds only step 1, yet steps 0, 4, 8 and 12 survive because they are not marked
// as touched: 0x1111 with bit 1 added is 0x1113. The accent on step 4 stays for the same reason.
TEST(StepsEdit, TouchedStepsLandBesideStepsMadeElsewhere) {
    auto p = makeStandalone();
    p->setLane({2, 0x1111, 0, 16, 3, 0x10, 0});
    const auto revision = p->patternRevision();
    EXPECT_TRUE(p->setSteps(stepsArguments()));
    const auto pattern = p->copyPattern();
    EXPECT_EQ(pattern.lane[2], 0x1113u);
    EXPECT_EQ(pattern.accent[2], 0x10u);
    EXPECT_EQ(pattern.vel[2][1], 100);
    EXPECT_EQ(pattern.fill[2], 0x1u);
    EXPECT_GT(p->patternRevision(), revision);
}

TEST(StepsEdit, ArgumentsThatDoNotReadChangeNothing) {
    struct Case {
        const char* what;
        int index; // -1: one argument too few; 15: one too many
        juce::var value;
    };
    // Several of these pass in setLane, which turns voice 16 into 15 and reads the text "2" as a
    // number; here each must be refused.
    const Case cases[] = {
        {"one argument too few", -1, {}},
        {"one argument too many", 15, 0},
        {"a voice beyond the lanes", 0, 16},
        {"a negative voice", 0, -1},
        {"a fraction", 1, 2.5},
        {"a number as text", 1, "2"},
        {"a half beyond 32 bits", 2, static_cast<juce::int64>(0x100000000)},
        {"a length of 0", 3, 0},
        {"a length beyond the steps", 3, 65},
        {"a rate beyond the rates", 4, 6},
        {"velocities too short", 7, repeatedHex(63, "6e")},
        {"a velocity of 0", 7, "00" + repeatedHex(63, "6e")},
        {"a fill beyond 16 bits", 8, 0x10000},
        {"a fill velocity above 127", 10, "80" + repeatedHex(15, "6e")},
        {"a touched fill beyond 16 bits", 13, 0x10000},
        {"touched lane flags beyond length and rate", 14, 4},
        {"not a number", 11, juce::var(true)},
        {"not a finite number", 12, std::nan("")},
    };
    for (const auto& c : cases) {
        auto p = makeStandalone();
        // The same lane that the arguments address, so an edit that slipped through would show in
        // the comparison.
        p->setLane({2, 0x1111, 0, 16, 3});
        const auto before = p->copyPattern();
        const auto revision = p->patternRevision();
        auto args = stepsArguments();
        // The list has 15 arguments, so index 15 appends a sixteenth, and other indices replace
        // one value in a list that is otherwise valid.
        if (c.index < 0)
            args.removeLast();
        else if (c.index == args.size())
            args.add(c.value);
        else
            args.set(c.index, c.value);
        EXPECT_FALSE(p->setSteps(args)) << c.what;
        EXPECT_TRUE(korvo::sameEditedContent(p->copyPattern(), before)) << c.what;
        EXPECT_EQ(p->patternRevision(), revision) << c.what;
    }
}

} // namespace
} // namespace halden
