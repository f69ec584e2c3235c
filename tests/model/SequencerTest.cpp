#include "Sequencer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace korvo {
namespace {

struct Hit {
    int64_t sample;
    int voice;
    bool operator==(const Hit&) const = default;
};

// Plays the pattern from the start for at least `samples`, in blocks of
// uneven sizes; returns every step fired and checks that the render pieces
// cover each block exactly and begin where each step fires.
std::vector<Hit> play(const Pattern& pattern, double rate, int64_t samples) {
    constexpr std::array<int, 5> kBlocks = {256, 17, 1000, 333, 4096};
    Sequencer sequencer;
    std::vector<Hit> hits;
    int64_t clock = 0;
    for (size_t b = 0; clock < samples; ++b) {
        const int block = kBlocks[b % kBlocks.size()];
        sequencer.beginBlock(pattern, rate, {}, 0, false);
        int covered = 0;
        sequencer.renderStretch(
            pattern, 0, block,
            [&](const Sequencer::StepTrigger& step) {
                EXPECT_EQ(step.offset, covered) << "a step fires at the start of a piece";
                hits.push_back({clock + step.offset, step.voice});
            },
            [&](int offset, int length) {
                EXPECT_EQ(offset, covered);
                covered += length;
            });
        EXPECT_EQ(covered, block);
        clock += block;
    }
    return hits;
}

Pattern startedPattern() {
    Pattern p;
    p.started = true;
    p.bpm = 120.0;
    return p;
}

TEST(Sequencer, StepsLandOnTheirSamplesAcrossBlocks) {
    // A sixteenth at 120 BPM and 48 kHz is 6,000 samples; the lane loops every 16 steps.
    Pattern p = startedPattern();
    p.lane[BD] = (1u << 0) | (1u << 4);
    p.lane[CY] = 1u << 15;
    const auto hits = play(p, 48000.0, 200000);
    const std::vector<Hit> expected = {{0, BD},      {24000, BD},  {90000, CY}, {96000, BD},
                                       {120000, BD}, {186000, CY}, {192000, BD}};
    EXPECT_EQ(hits, expected);
}

TEST(Sequencer, SwingDelaysOffbeatsOfSwingingRatesOnly) {
    // Swing 0.75 makes even sixteenths 1.5 steps long and odd ones 0.5;
    // triplet eighths (a third of a beat, 8,000 samples) do not swing.
    Pattern p = startedPattern();
    p.swing = 0.75;
    p.lane[SD] = 0xF;
    p.lane[LT] = 0x7;
    p.rate[LT] = 2;
    const auto hits = play(p, 48000.0, 25000);
    std::vector<int64_t> snare, tom;
    for (const auto& h : hits)
        (h.voice == SD ? snare : tom).push_back(h.sample);
    EXPECT_EQ(snare, (std::vector<int64_t>{0, 9000, 12000, 21000}));
    EXPECT_EQ(tom, (std::vector<int64_t>{0, 8000, 16000}));
}

TEST(Sequencer, PolymetricLanesAndStopping) {
    // Lanes of 3 and 4 steps come back together after 12 sixteenths.
    Pattern p = startedPattern();
    p.lane[BD] = 1;
    p.length[BD] = 3;
    p.lane[SD] = 1;
    p.length[SD] = 4;
    const auto hits = play(p, 44100.0, 12 * 5513);
    std::vector<Hit> together;
    for (size_t i = 1; i < hits.size(); ++i)
        if (hits[i].sample == hits[i - 1].sample)
            together.push_back(hits[i]);
    ASSERT_EQ(together.size(), 2u);
    EXPECT_EQ(together[1].sample, 66150); // 12 steps of 5,512.5 samples

    p.started = false;
    EXPECT_TRUE(play(p, 44100.0, 100000).empty());
    p.started = true;
    p.enabled = false;
    EXPECT_TRUE(play(p, 44100.0, 100000).empty());
}

} // namespace
} // namespace korvo
