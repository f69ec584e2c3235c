/*
 * Checks the sequencer's timing to the sample, and the rules for changing its pattern. A typical
 * Sequencer test sets lanes on a SequencerRig, calls play(), lets the rig run for some samples and
 * compares the notes that come back, where voice v sounds as note 36 + v. The rig's clock runs on
 * from one run() to the next, so the order and length of the runs decide what is heard. Expected
 * times assume 44.1 kHz and 120 bpm: a sixteenth lasts 5,512.5 samples, and a note falls on the
 * first whole sample at or after its time. The PatternOperations tests need no audio.
 */
#include "SequencerTestSupport.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

using namespace test;
using Onsets = std::vector<int64_t>;

// The count is capped at the vector's size, so a run with too few onsets gives a shorter vector
// and a failed comparison instead of a read past the end.
Onsets firstN(const Onsets& all, size_t n) {
    return Onsets(all.begin(), all.begin() + static_cast<long>(std::min(n, all.size())));
}

TEST(Sequencer, StepsLandOnTheirSamples) {
    struct Case {
        const char* what;
        double swing;
        int rate;
        Onsets expected;
    };
    // A quarter is 22,050 samples here. Swing places the second step of a pair: at 0.75 a pair of
    // sixteenths, 11,025 long, has it at 8,268.75, heard at 8,269, while 0.5 leaves it in the
    // middle. Triplets stay 7,350 apart even at 0.75.
    const Case cases[] = {
        {"straight sixteenths", 0.5, 3, {0, 5513, 11025, 16538, 22050}},
        {"swung sixteenths", 0.75, 3, {0, 8269, 11025, 19294, 22050}},
        {"eighth triplets never swing", 0.75, 2, {0, 7350, 14700, 22050}},
        {"swung eighths", 0.75, 1, {0, 16538, 22050, 38588}},
        {"quarters never swing", 0.75, 0, {0, 22050, 44100}},
    };
    for (const auto& c : cases) {
        SequencerRig rig;
        rig.lane(0, 0xFFFF, 16, c.rate);
        rig.processor->setSwing(c.swing);
        rig.processor->play();
        const auto onsets = onsetsOf(rig.run(50000), 36);
        EXPECT_EQ(firstN(onsets, c.expected.size()), c.expected) << c.what;
    }
}

TEST(Sequencer, StepDetailsPlayOnRealBuffers) {
    // Voice 0 plays every sixteenth at a chance of 50 %; voice 1 plays its
    // third step a quarter of a step late, twice, the second hit at half
    // the velocity. 44.1 kHz: a step is 5,512.5 samples.
    const auto run = [] {
        // A fresh rig with the same pattern and seed for each call, so two calls can differ only
        // if the chance draws depend on something besides these.
        SequencerRig rig;
        rig.lane(0, 0xFFFF);
        rig.lane(1, 0x4);
        auto pattern = rig.processor->copyPattern();
        for (auto& d : pattern.detail[0])
            d.chance = 50;
        pattern.detail[1][2] = {100, korvo::kConditionAlways, 25, 2};
        pattern.repeatFade[1] = 50;
        pattern.seed = 7;
        rig.processor->setPattern(pattern);
        rig.processor->play();
        return rig.run(4 * 88200);
    };
    const auto events = run();
    EXPECT_EQ(run().size(), events.size());
    EXPECT_EQ(onsetsOf(run(), 36), onsetsOf(events, 36)) << "the same notes every time";

    // A loop is 16 steps or 88,200 samples, a whole number, so one step has the same remainder in
    // each loop and the loops compare directly. The bound on the onset keeps the index below the
    // four entries.
    std::vector<std::vector<int>> loops(4);
    for (const auto at : onsetsOf(events, 36))
        if (at < 4 * 88200)
            loops[static_cast<size_t>(at / 88200)].push_back(static_cast<int>(at % 88200));
    EXPECT_NE(loops[0], loops[1]);
    EXPECT_NE(loops[1], loops[2]);
    for (const auto& loop : loops) {
        EXPECT_GT(loop.size(), 2u);
        EXPECT_LT(loop.size(), 14u);
    }

    std::vector<std::pair<int64_t, int>> repeated;
    for (const auto& e : events)
        if (e.note == 37 && e.velocity > 0 && e.sample < 88200)
            repeated.emplace_back(e.sample, e.velocity);
    // Step 2 is due at 11,025; 25 % of a step adds 1,378.125, which gives 12,403.125 and so
    // 12,404. The repeat follows half a step later, at 15,159.375, heard at 15,160. The fade of 50
    // halves 110 to 55.
    EXPECT_EQ(repeated, (std::vector<std::pair<int64_t, int>>{{12404, 110}, {15160, 55}}));
}

TEST(Sequencer, PolymetricLanesRealignEveryTwelveSteps) {
    SequencerRig rig;
    rig.lane(0, 0x1, 3);
    rig.lane(1, 0x1, 4);
    rig.processor->play();
    // Three steps last 16,537.5 samples and four last 22,050, so both lanes meet again after
    // twelve steps, at 66,150. The run of 25 steps takes in that meeting point.
    const auto events = rig.run(static_cast<int64_t>(25 * 5512.5));
    const auto three = onsetsOf(events, 36), four = onsetsOf(events, 37);
    EXPECT_EQ(firstN(three, 5), (Onsets{0, 16538, 33075, 49613, 66150}));
    EXPECT_EQ(firstN(four, 4), (Onsets{0, 22050, 44100, 66150}));
}

TEST(Sequencer, ShortenedLaneWrapsAtOnce) {
    SequencerRig rig;
    rig.lane(0, 0xFFFF, 16);
    rig.processor->play();
    rig.run(static_cast<int64_t>(10 * 5512.5));
    // By now the lane stands beyond step 3. The new length has to take hold in the next block,
    // without waiting for the old sixteen steps to end.
    rig.lane(0, 0xFFFF, 4);
    rig.run(512);
    EXPECT_LT(rig.processor->sequencer().currentStep(0), 4);
}

TEST(Sequencer, AccentsVelocitiesAndAccentGain) {
    SequencerRig rig;
    juce::String velocities;
    for (int s = 0; s < 64; ++s)
        velocities << juce::String::toHexString(s == 0 ? 120 : s == 1 ? 100 : 64).paddedLeft('0', 2);
    // Steps 0 to 2 sound and the accent mask 0x3 marks the first two. The accent lifts 100 to 117
    // and 120 only to the ceiling of 127; the third step has no accent and keeps its 64.
    rig.processor->setLane({0, 0x7, 0, 16, 3, 0x3, 0, velocities});
    rig.processor->play();
    const auto events = rig.run(3 * 5513);
    ASSERT_GE(events.size(), 3u);
    std::vector<int> onVelocities;
    for (const auto& e : events)
        if (e.velocity > 0)
            onVelocities.push_back(e.velocity);
    EXPECT_EQ(firstN(Onsets(onVelocities.begin(), onVelocities.end()), 3), (Onsets{127, 117, 64}));
}

TEST(Sequencer, DisabledSequencerNeverRuns) {
    SequencerRig rig;
    rig.lane(0, 0xFFFF);
    rig.processor->setSequencerEnabled(false);
    rig.processor->play();
    EXPECT_TRUE(rig.run(20000).empty());
    EXPECT_FALSE(rig.processor->sequencer().runningFlag());
    // A current step of -1 means that the lane is not running, as it also does after stop().
    EXPECT_EQ(rig.processor->sequencer().currentStep(0), -1);
}

TEST(Sequencer, MutesAndSolosSilenceLanes) {
    struct Case {
        const char* what;
        int muteVoice;
        int solos;
        std::vector<int> sounding;
    };
    // A muteVoice of -1 mutes nothing, and solos is a mask with one bit for each voice. In the
    // last case voices 0 and 1 are soloed but 0 is muted too, and only 1 sounds: a mute wins over
    // a solo.
    const Case cases[] = {
        {"mute", 1, 0, {36, 38}},
        {"solo", -1, 0x1, {36}},
        {"solo and mute", 0, 0x3, {37}},
    };
    for (const auto& c : cases) {
        SequencerRig rig;
        for (int v = 0; v < 3; ++v)
            rig.lane(v, 0x1);
        if (c.muteVoice >= 0)
            setPlain(*rig.processor, ("mute_" + rig.processor->voiceId(c.muteVoice)).toRawUTF8(), 1.0f);
        rig.processor->setSolos(c.solos);
        rig.processor->play();
        const auto events = rig.run(512);
        std::vector<int> notes;
        for (const auto& e : events)
            if (e.velocity > 0)
                notes.push_back(e.note);
        EXPECT_EQ(notes, c.sounding) << c.what;
        // Bit v of the mask stands for voice v, so notes 36 and 38 give 0b101. Silenced voices
        // must not show as hits either.
        std::uint32_t expectedHits = 0;
        for (int n : c.sounding)
            expectedHits |= 1u << (n - 36);
        EXPECT_EQ(rig.processor->takeHitMask(), expectedHits) << c.what;
    }
}

TEST(Sequencer, FillEveryFourBarsReplacesTheLastBar) {
    SequencerRig rig;
    rig.lane(0, 0xFFFF);
    rig.processor->setLane({1, 0, 0, 16, 3, 0, 0, juce::var(), 0x0101, 0}); // snare fill on steps 0 and 8
    rig.processor->setFillEvery(4);
    rig.processor->play();
    // Stopping 600 samples short of step 64 keeps the fifth bar's first kick out of the counts.
    // Voice 0 has no fill steps, so its 48 kicks all come from the first three bars.
    const auto events = rig.run(static_cast<int64_t>(64 * 5512.5 - 600));
    const auto kicks = onsetsOf(events, 36);
    const auto fills = onsetsOf(events, 37);
    EXPECT_EQ(kicks.size(), 48u); // bar 3 is silent on the voice lane
    EXPECT_EQ(fills,
              (Onsets{static_cast<int64_t>(std::ceil(48 * 5512.5)), static_cast<int64_t>(std::ceil(56 * 5512.5))}));
}

TEST(Sequencer, FillPressSchedulesCancelsAndSpansTheBar) {
    const double step = 5512.5;
    // Runs one sample past the start of the step before nextGridStep, so that step has begun and
    // nextGridStep is the next one due. The length is counted from rig.clock, so the targets must
    // rise within one rig.
    auto runTo = [&](SequencerRig& rig, int nextGridStep) {
        rig.run(static_cast<int64_t>(std::ceil((nextGridStep - 1) * step)) - rig.clock + 1);
    };
    {
        SequencerRig rig(44100.0, 64);
        rig.processor->play();
        runTo(rig, 5);
        // Pressed in the first half of the bar, the fill waits in state 1 until step 8, plays in
        // state 2 from fill position 8 and is over at step 16.
        rig.processor->pressFill();
        rig.run(64);
        EXPECT_EQ(rig.processor->sequencer().fillState(), 1);
        runTo(rig, 9);
        EXPECT_EQ(rig.processor->sequencer().fillState(), 2);
        EXPECT_EQ(rig.processor->sequencer().fillPosition(), 8);
        runTo(rig, 17);
        rig.run(64);
        EXPECT_EQ(rig.processor->sequencer().fillState(), 0);
    }
    {
        SequencerRig rig(44100.0, 64);
        rig.processor->play();
        runTo(rig, 5);
        rig.processor->pressFill();
        rig.run(64);
        rig.processor->pressFill(); // a second press before the fill starts cancels it
        rig.run(64);
        EXPECT_EQ(rig.processor->sequencer().fillState(), 0);
    }
    {
        SequencerRig rig(44100.0, 64);
        rig.lane(0, 0xFFFF);
        rig.processor->play();
        runTo(rig, 13);
        // Step 12 has begun, so the half-bar start at step 8 has gone by and the fill waits for
        // the next bar, steps 16 to 31. Running to step 34 gives the five kicks 13, 14, 15, 32 and
        // 33.
        rig.processor->pressFill();
        const auto kicks = onsetsOf(rig.run(static_cast<int64_t>(34 * step) - rig.clock), 36);
        EXPECT_EQ(rig.processor->sequencer().fillState(), 0);
        // Steps 13..15 play, the whole next bar is the (empty) fill, then the lane returns.
        auto stepOf = [&](int64_t sample) { return static_cast<int>(std::floor(static_cast<double>(sample) / step)); };
        ASSERT_GE(kicks.size(), 5u);
        EXPECT_EQ(stepOf(kicks[0]), 13);
        EXPECT_EQ(stepOf(kicks[2]), 15);
        EXPECT_EQ(stepOf(kicks[3]), 32);
    }
}

TEST(Sequencer, FillSwitchParameterRequestsOnEachRise) {
    SequencerRig rig(44100.0, 64);
    rig.processor->play();
    rig.run(64);
    setPlain(*rig.processor, "fill", 1.0f);
    rig.run(64);
    EXPECT_EQ(rig.processor->sequencer().fillState(), 1);
    // A second press cancels a waiting fill, so a request repeated while the switch is held could
    // show here as state 0. The test ends well before step 8, where the fill would start.
    rig.run(64 * 10); // held on: no further request
    EXPECT_EQ(rig.processor->sequencer().fillState(), 1);
}

TEST(Sequencer, StopAndPlayRestartEveryLane) {
    SequencerRig rig;
    rig.lane(0, 0x1);
    rig.processor->play();
    rig.run(10000);
    rig.processor->stop();
    rig.run(512);
    EXPECT_EQ(rig.processor->sequencer().currentStep(0), -1);
    rig.processor->play();
    // Only step 0 of the lane sounds, so a lane that went on from its old place would stay silent
    // in these 512 samples. An onset exactly at start shows that it began again.
    const int64_t start = rig.clock;
    EXPECT_EQ(firstN(onsetsOf(rig.run(512), 36), 1), (Onsets{start}));
}

TEST(Sequencer, FollowsTheHostPosition) {
    SequencerRig rig(44100.0, 512, juce::AudioProcessor::wrapperType_VST3);
    FakePlayHead head;
    rig.processor->setPlayHead(&head);
    rig.lane(0, 0xFFFF);

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(98.0);
    info.setIsPlaying(true);
    info.setPpqPosition(2.0); // beat 2: sixteenth step 8
    head.position = info;
    rig.run(512);
    EXPECT_EQ(rig.processor->hostTempo().value_or(0.0), 98.0);
    EXPECT_EQ(rig.processor->sequencer().currentStep(0), 8);

    // Just before a step: it fires inside this block at the right sample.
    const double stepSamples = 0.25 * 60.0 * 44100.0 / 98.0;
    // At 98 bpm a sixteenth is 6,750 samples. The block starts 100 samples before position 2.25,
    // which is step 9, so the onset is expected at an offset of 100.
    info.setPpqPosition(2.25 - 100.0 / stepSamples * 0.25);
    head.position = info;
    const int64_t start = rig.clock;
    const auto onsets = onsetsOf(rig.run(512), 36);
    ASSERT_FALSE(onsets.empty());
    EXPECT_NEAR(static_cast<double>(onsets[0] - start), 100.0, 1.0);

    // A non-finite position runs free from step 0.
    info.setPpqPosition(std::numeric_limits<double>::quiet_NaN());
    head.position = info;
    rig.run(512);
    EXPECT_TRUE(rig.processor->sequencer().runningFlag());
    // The play head is declared after the rig and destroyed before it, so the processor must let
    // go of the pointer first.
    rig.processor->setPlayHead(nullptr);
}

TEST(PatternOperations, ClampsAndCounters) {
    auto p = makeStandalone();
    p->setBpm(500.0);
    EXPECT_EQ(p->copyPattern().bpm, 300.0);
    p->setBpm(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(p->copyPattern().bpm, 120.0);
    p->setSwing(0.4);
    EXPECT_EQ(p->copyPattern().swing, 0.5);
    p->setAccentAmount(2.0);
    EXPECT_EQ(p->copyPattern().accentAmount, 1.0);
    // 65537 is 0x10001: the bits above the sixteen voices are dropped and bit 0 stays, so the
    // result is 1 and not a clamped 65535.
    p->setSolos(65537);
    EXPECT_EQ(p->copyPattern().solos, 1);

    const auto g0 = p->copyPattern().generation;
    p->play();
    p->play();
    // A second play() while playing does not count, but both calls of stop() do, which makes three
    // in all by the next check.
    EXPECT_EQ(p->copyPattern().generation, g0 + 1);
    p->stop();
    p->stop();
    EXPECT_EQ(p->copyPattern().generation, g0 + 3);

    korvo::Pattern incoming;
    incoming.started = true;
    incoming.fillPresses = 99;
    // The session's own press count of 1 survives setPattern(); the 99 and the started flag of the
    // incoming pattern are not taken over. Setting a pattern adds one more to the generation.
    p->pressFill();
    p->setPattern(incoming);
    const auto loaded = p->copyPattern();
    EXPECT_FALSE(loaded.started);
    EXPECT_EQ(loaded.fillPresses, 1);
    EXPECT_EQ(loaded.generation, g0 + 4);
}

TEST(PatternOperations, MutesAndFillEveryGoThroughParameters) {
    auto p = makeStandalone();
    p->setMutes(0x8001);
    EXPECT_EQ(p->state().getRawParameterValue("mute_bd")->load(), 1.0f);
    EXPECT_EQ(p->state().getRawParameterValue("mute_cy")->load(), 1.0f);
    EXPECT_EQ(p->state().getRawParameterValue("mute_sd")->load(), 0.0f);
    // The parameter holds the index of a choice, not the number of bars. Three bars is not among
    // the choices and gives index 0; it comes last, so it has to replace the index 1 left by two
    // bars.
    const std::pair<int, float> everies[] = {{16, 4.0f}, {8, 3.0f}, {4, 2.0f}, {2, 1.0f}, {3, 0.0f}};
    for (const auto& [bars, index] : everies) {
        p->setFillEvery(bars);
        EXPECT_EQ(p->state().getRawParameterValue("fill_every")->load(), index) << bars;
    }
}

} // namespace
} // namespace halden
