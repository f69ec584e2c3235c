#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

using namespace test;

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
    p->setLane({4, 0, 256, 16, 3}); // bit 40 through the high half
    EXPECT_EQ(p->copyPattern().lane[4], uint64_t{1} << 40);
    p->setLane({4, -1, 0, 16, 3}); // a signed low half is still 32 bits
    EXPECT_EQ(p->copyPattern().lane[4], 0xFFFFFFFFu);
}

TEST(LaneEdit, TooFewArgumentsChangeNothing) {
    auto p = makeStandalone();
    p->setLane({2, 5, 0, 16});
    EXPECT_EQ(p->copyPattern().lane[2], 0u);
}

TEST(LaneEdit, FiveArgumentsClearAccentsAndKeepTheRest) {
    auto p = makeStandalone();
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
    p->setLane({0, 0x3, 0, 16, 3, 0xF, 0x1});
    EXPECT_EQ(p->copyPattern().accent[0], 0x3u);
}

TEST(LaneEdit, VelocityTexts) {
    struct Case {
        const char* what;
        juce::String velocities;
        int expectedStep0;
    };
    const Case cases[] = {
        {"valid", repeatedHex(63, "7f") + "01", 127},
        {"upper case", "7F" + repeatedHex(63, "10"), 127},
        {"a zero byte refuses the row", "00" + repeatedHex(63, "10"), 110},
        {"a byte above 127 refuses the row", repeatedHex(63, "10") + "80", 110},
        {"wrong length", repeatedHex(63, "10"), 110},
        {"not hexadecimal", "zz" + repeatedHex(63, "10"), 110},
    };
    for (const auto& c : cases) {
        auto p = makeStandalone();
        p->setLane({3, 1, 0, 16, 3, 0, 0, c.velocities});
        EXPECT_EQ(p->copyPattern().vel[3][0], c.expectedStep0) << c.what;
    }
}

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

} // namespace
} // namespace halden
