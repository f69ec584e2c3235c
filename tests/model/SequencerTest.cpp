#include "Sequencer.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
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

struct Played {
    int64_t sample;
    int voice;
    int velocity;
    bool accented;
    bool operator==(const Played&) const = default;
};

// Plays the pattern for at least `samples`, in blocks of uneven sizes;
// returns every trigger and checks that the render pieces cover each block
// exactly and begin where each trigger fires. With a host tempo the
// sequencer follows a host that plays from `hostStart` samples into the song.
std::vector<Played> playAll(const Pattern& pattern, double rate, int64_t samples, int fillEvery = 0,
                            double hostTempo = 0.0, int64_t hostStart = 0) {
    constexpr std::array<int, 5> kBlocks = {256, 17, 1000, 333, 4096};
    Sequencer sequencer;
    std::vector<Played> hits;
    int64_t clock = hostStart;
    for (size_t b = 0; clock < hostStart + samples; ++b) {
        const int block = kBlocks[b % kBlocks.size()];
        Sequencer::HostPosition host;
        if (hostTempo > 0.0)
            host = {true, true, hostTempo, static_cast<double>(clock) / rate * hostTempo / 60.0};
        sequencer.beginBlock(pattern, rate, host, fillEvery, false);
        int covered = 0;
        sequencer.renderStretch(
            pattern, 0, block,
            [&](const Sequencer::StepTrigger& step) {
                EXPECT_EQ(step.offset, covered) << "a step fires at the start of a piece";
                hits.push_back({clock + step.offset, step.voice, step.velocity, step.accented});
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

std::vector<Hit> play(const Pattern& pattern, double rate, int64_t samples) {
    std::vector<Hit> hits;
    for (const auto& h : playAll(pattern, rate, samples))
        hits.push_back({h.sample, h.voice});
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

// Which of the first `loops` loops of a lane of `loopSamples` played a hit.
uint32_t loopsPlayed(const std::vector<Played>& hits, int voice, int64_t loopSamples, int loops) {
    uint32_t mask = 0;
    for (const auto& h : hits)
        if (h.voice == voice && h.sample < loopSamples * loops)
            mask |= 1u << (h.sample / loopSamples);
    return mask;
}

std::vector<int64_t> samplesOf(const std::vector<Played>& hits, int voice) {
    std::vector<int64_t> at;
    for (const auto& h : hits)
        if (h.voice == voice)
            at.push_back(h.sample);
    return at;
}

TEST(StepDetails, ChanceIsTheSameForTheSameSeedLaneStepAndLoop) {
    // One-step lanes: each loop is one sixteenth, 6,000 samples at 48 kHz.
    Pattern p = startedPattern();
    for (int v : {BD, SD, CH}) {
        p.lane[static_cast<size_t>(v)] = 1;
        p.length[static_cast<size_t>(v)] = 1;
        p.detail[static_cast<size_t>(v)][0].chance = 50;
    }
    p.detail[CH][0].chance = 0;
    p.lane[OH] = 1;
    p.length[OH] = 1; // chance 100
    p.seed = 0x1234abcd;
    constexpr int64_t kLoop = 6000;
    const auto hits = playAll(p, 48000.0, 32 * kLoop);
    const uint32_t bd = loopsPlayed(hits, BD, kLoop, 32), sd = loopsPlayed(hits, SD, kLoop, 32);
    EXPECT_GT(std::popcount(bd), 8);
    EXPECT_LT(std::popcount(bd), 24);
    EXPECT_NE(bd, sd) << "each lane decides for itself";
    EXPECT_EQ(loopsPlayed(hits, CH, kLoop, 32), 0u);
    EXPECT_EQ(loopsPlayed(hits, OH, kLoop, 32), 0xFFFFFFFFu);
    EXPECT_EQ(playAll(p, 48000.0, 32 * kLoop), hits) << "a second play is the same";

    Pattern other = p;
    other.seed = 0x1234abce;
    EXPECT_NE(loopsPlayed(playAll(other, 48000.0, 32 * kLoop), BD, kLoop, 32), bd) << "a new seed, a new variation";

    // A host that starts in the ninth loop hears what plays there from the start.
    const auto late = playAll(p, 48000.0, 24 * kLoop, 0, 120.0, 8 * kLoop);
    std::vector<Played> fromStart;
    for (const auto& h : hits)
        if (h.sample >= 8 * kLoop)
            fromStart.push_back(h);
    EXPECT_EQ(std::vector<Played>(late.begin(), late.begin() + static_cast<long>(fromStart.size())), fromStart);
}

TEST(StepDetails, ConditionsChooseLoops) {
    struct Case {
        const char* what;
        int condition;
        bool fillLane;
        uint32_t loops; // of the first eight
    };
    // Four-step lanes, whose loops are 24,000 samples, with no fills; then
    // one-bar lanes with a fill every second bar.
    const Case plain[] = {
        {"always", kConditionAlways, false, 0xFF}, {"1:2", loopCondition(1, 2), false, 0x55},
        {"2:2", loopCondition(2, 2), false, 0xAA}, {"1:3", loopCondition(1, 3), false, 0x49},
        {"3:4", loopCondition(3, 4), false, 0x44}, {"8:8", loopCondition(8, 8), false, 0x80},
        {"first", kConditionFirst, false, 0x01},   {"not first", kConditionNotFirst, false, 0xFE},
    };
    for (const auto& c : plain) {
        Pattern p = startedPattern();
        p.lane[SD] = 1;
        p.length[SD] = 4;
        p.detail[SD][0].condition = static_cast<uint8_t>(c.condition);
        EXPECT_EQ(loopsPlayed(playAll(p, 48000.0, 8 * 24000), SD, 24000, 8), c.loops) << c.what;
    }
    const Case withFills[] = {
        {"always, silenced by the fill", kConditionAlways, false, 0x55},
        {"only in fills", kConditionFill, false, 0xAA},
        {"only outside fills", kConditionNotFill, false, 0x55},
        {"a fill step", kConditionAlways, true, 0xAA},
        {"a fill step outside fills", kConditionNotFill, true, 0x00},
        {"a fill step in the second of four bars", loopCondition(2, 4), true, 0x22},
    };
    for (const auto& c : withFills) {
        Pattern p = startedPattern();
        auto& detail = c.fillLane ? p.filldetail[SD][0] : p.detail[SD][0];
        if (c.fillLane)
            p.fill[SD] = 1;
        else
            p.lane[SD] = 1;
        detail.condition = static_cast<uint8_t>(c.condition);
        EXPECT_EQ(loopsPlayed(playAll(p, 48000.0, 8 * 96000, 2), SD, 96000, 8), c.loops) << c.what;
    }
}

TEST(StepDetails, TimingMovesStepsAfterSwingButNeverAcrossTheLoopsEdges) {
    // Swing 0.75: even sixteenths last 1.5 steps, odd ones 0.5.
    struct Case {
        double rate;
        std::vector<int64_t> expected; // steps 0, 1, 2, 3, 14, 15 in two loops
    };
    const Case cases[] = {
        {48000.0, {0, 6000, 13500, 18000, 82800, 93000, 96000, 102000, 109500, 114000, 178800, 189000}},
        {44100.0, {0, 5513, 12404, 16538, 76073, 85444, 88200, 93713, 100604, 104738, 164273, 173644}},
    };
    for (const auto& c : cases) {
        Pattern p = startedPattern();
        p.swing = 0.75;
        for (int step : {0, 1, 2, 3, 14, 15})
            p.lane[SD] |= uint64_t{1} << step;
        p.detail[SD][0].timing = -50; // the loop's first step stays at its start
        p.detail[SD][1].timing = -50;
        p.detail[SD][2].timing = 25;
        p.detail[SD][3].timing = -50;
        p.detail[SD][14].timing = -20;
        p.detail[SD][15].timing = 50; // the last stays before the loop's end
        const double loop = 16 * 0.25 * 60.0 * c.rate / 120.0;
        std::vector<int64_t> at;
        for (const auto sample : samplesOf(playAll(p, c.rate, static_cast<int64_t>(2 * loop)), SD))
            if (static_cast<double>(sample) < 2 * loop)
                at.push_back(sample);
        EXPECT_EQ(at, c.expected) << c.rate;
    }
}

TEST(StepDetails, RepeatsSpreadOverTheStepAndFade) {
    Pattern p = startedPattern();
    p.swing = 0.75;
    p.lane[BD] = 1; // an even step: 9,000 samples with this swing
    p.accent[BD] = 1;
    p.vel[BD][0] = 100;
    p.detail[BD][0].repeats = 4;
    p.repeatFade[BD] = 50;
    p.lane[SD] = 2; // an odd one: 3,000 samples
    p.detail[SD][1].repeats = 3;
    p.lane[CH] = 4;
    p.detail[CH][2].repeats = 2;
    p.detail[CH][2].timing = 50;
    const auto hits = playAll(p, 48000.0, 24000);
    const auto on = [&](int voice) {
        std::vector<Played> of;
        for (const auto& h : hits)
            if (h.voice == voice)
                of.push_back(h);
        return of;
    };
    EXPECT_EQ(on(BD), (std::vector<Played>{
                          {0, BD, 100, true}, {2250, BD, 50, false}, {4500, BD, 25, false}, {6750, BD, 13, false}}));
    EXPECT_EQ(samplesOf(hits, SD), (std::vector<int64_t>{9000, 10000, 11000}));
    EXPECT_EQ(samplesOf(hits, CH), (std::vector<int64_t>{15000, 19500}));
}

TEST(StepDetails, EveryHitOfTheBusiestPatternPlays) {
    // Every step of every lane at thirty-second notes with four repeats,
    // moved early and late in turn, and every fill step with four repeats
    // moved late, with a fill every second bar: nothing may be dropped.
    Pattern p = startedPattern();
    for (size_t v = 0; v < static_cast<size_t>(kLanes); ++v) {
        p.lane[v] = ~uint64_t{0};
        p.length[v] = 64;
        p.rate[v] = 5;
        p.fill[v] = 0xFFFF;
        for (size_t s = 0; s < static_cast<size_t>(kMaxSteps); ++s)
            p.detail[v][s] = {100, 0, static_cast<int8_t>(s % 2 ? 50 : -50), 4};
        for (auto& d : p.filldetail[v])
            d = {100, 0, 50, 4};
    }
    constexpr int64_t kBar = 96000;
    std::vector<Played> inFourBars;
    for (const auto& h : playAll(p, 48000.0, 4 * kBar, 2))
        if (h.sample < 4 * kBar)
            inFourBars.push_back(h);
    // Two plain bars of 16 lanes x 32 steps and two fill bars of 16 x 16, four hits each.
    EXPECT_EQ(inFourBars.size(), static_cast<size_t>(4 * (2 * 16 * 32 + 2 * 16 * 16)));
}

} // namespace
} // namespace korvo
