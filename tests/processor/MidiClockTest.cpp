// MIDI clock out of one processor and into another, on real buffers: the
// clock's messages on their samples, a follower in time with the sender, a
// song position and continue, and a clock that stops coming mid-bar.
#include "MidiClock.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace halden {
namespace {

struct Message {
    int64_t sample;
    uint8_t status;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    bool operator==(const Message&) const = default;
};

constexpr double kClockRate = 48000.0;
constexpr int kClockBlock = 512;

// A processor that plays what a test gives it and keeps what it sends.
struct ClockRig {
    std::unique_ptr<KorvoProcessor> processor = test::makeProcessor(juce::AudioProcessor::wrapperType_Standalone, true);
    juce::AudioBuffer<float> buffer{2, kClockBlock};
    int64_t clock = 0;

    ClockRig() {
        processor->setMidiOutput(true);
        processor->prepareToPlay(kClockRate, kClockBlock);
    }

    // One block with these messages coming in (samples within the block);
    // what it sent, in samples from the start of the run.
    std::vector<Message> block(const std::vector<Message>& in = {}) {
        juce::MidiBuffer midi;
        for (const auto& m : in) {
            const uint8_t bytes[] = {m.status, m.data1, m.data2};
            midi.addEvent(bytes, m.status == korvo::kMidiSongPosition ? 3 : 1, static_cast<int>(m.sample));
        }
        processor->processBlock(buffer, midi);
        std::vector<Message> out;
        for (const auto e : midi)
            out.push_back({clock + e.samplePosition, e.data[0], e.numBytes > 1 ? e.data[1] : uint8_t{0},
                           e.numBytes > 2 ? e.data[2] : uint8_t{0}});
        clock += kClockBlock;
        return out;
    }
};

std::vector<int64_t> noteOnsOf(const std::vector<Message>& messages) {
    std::vector<int64_t> at;
    for (const auto& m : messages)
        if ((m.status & 0xF0) == 0x90 && m.data2 > 0)
            at.push_back(m.sample);
    return at;
}

std::vector<Message> systemOf(const std::vector<Message>& messages, int64_t blockStart = 0) {
    std::vector<Message> system;
    for (auto m : messages)
        if (m.status >= 0xF0) {
            m.sample -= blockStart;
            system.push_back(m);
        }
    return system;
}

TEST(MidiClock, SentOnItsSamplesWhileThePatternPlays) {
    ClockRig rig;
    rig.processor->setSendMidiClock(true);
    rig.processor->setBpm(100.0); // a clock every 1,200 samples at 48 kHz
    EXPECT_TRUE(systemOf(rig.block()).empty()) << "nothing while stopped";
    rig.processor->play();
    std::vector<Message> sent;
    for (int b = 0; b < 10; ++b)
        for (const auto& m : systemOf(rig.block()))
            sent.push_back(m);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], (Message{kClockBlock, korvo::kMidiStart}));
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], (Message{kClockBlock + static_cast<int64_t>(i - 1) * 1200, korvo::kMidiClock})) << i;
    rig.processor->stop();
    const int64_t stopBlock = rig.clock;
    EXPECT_EQ(systemOf(rig.block()), (std::vector<Message>{{stopBlock, korvo::kMidiStop}}));
    EXPECT_TRUE(systemOf(rig.block()).empty());
}

TEST(MidiClock, AFollowerPlaysInTimeWithTheSender) {
    // The sender plays at 100 BPM; the follower's own tempo is 120.
    ClockRig sender, follower;
    sender.processor->setSendMidiClock(true);
    sender.processor->setBpm(100.0);
    follower.processor->setFollowMidiClock(true);
    for (auto* rig : {&sender, &follower}) {
        rig->processor->setLane({0, 0x1111, 0, 16, 3});
        rig->processor->setLane({1, 0x0004, 0, 5, 3}); // five steps: a loop that is not a beat
    }
    sender.processor->play();
    std::vector<int64_t> sent, played;
    const int blocks = static_cast<int>(5 * 4 * 28800 / kClockBlock); // five bars of 100 BPM
    for (int b = 0; b < blocks; ++b) {
        const auto out = sender.block();
        for (const auto at : noteOnsOf(out))
            sent.push_back(at);
        const auto heard = follower.block(systemOf(out, sender.clock - kClockBlock));
        for (const auto at : noteOnsOf(heard))
            played.push_back(at);
    }
    ASSERT_GT(sent.size(), 20u);
    ASSERT_EQ(played.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_NEAR(static_cast<double>(played[i]), static_cast<double>(sent[i]), 48.0) << "note " << i;
    EXPECT_NEAR(follower.processor->sequencer().effectiveTempo(), 100.0, 0.1);
    EXPECT_EQ(follower.processor->syncSource(), "clock");
}

TEST(MidiClock, SongPositionAndContinueStartWhereTheySay) {
    // A test client: the second bar (sixteenth 16), continue, clocks at
    // 120 BPM (1,000 samples apart) from sample 100 of the next block.
    ClockRig rig;
    rig.processor->setFollowMidiClock(true);
    rig.processor->setLane({0, 0x0001, 0, 16, 3});
    rig.processor->setLane({1, 0x0010, 0, 16, 3}); // beat two
    std::vector<int64_t> played;
    constexpr int kBlocks = 60;
    for (int b = 0; b < kBlocks; ++b) {
        std::vector<Message> in;
        if (b == 0)
            in = {{10, korvo::kMidiSongPosition, 16, 0}, {20, korvo::kMidiContinue}};
        for (int64_t t = 100; t < kBlocks * kClockBlock; t += 1000)
            if (t >= b * kClockBlock && t < (b + 1) * kClockBlock)
                in.push_back({t - b * kClockBlock, korvo::kMidiClock});
        for (const auto at : noteOnsOf(rig.block(in)))
            played.push_back(at);
    }
    // The bar's first step on the first clock, beat two a quarter note (24 clocks) later.
    EXPECT_EQ(played, (std::vector<int64_t>{100, 24100}));
}

TEST(MidiClock, AClockThatWobblesNeitherRepeatsNorSkipsAStep) {
    // Clocks 1,000 samples apart at 120 BPM, each up to a millisecond early
    // or late, as a MIDI cable and a device's buffers deliver them.
    ClockRig rig;
    rig.processor->setFollowMidiClock(true);
    rig.processor->setLane({0, 0xFFFF, 0, 16, 3});
    uint32_t noise = 12345;
    std::vector<int64_t> clocks;
    for (int k = 0; k < 4 * 96 + 24; ++k) {
        noise = noise * 1664525u + 1013904223u;
        clocks.push_back(100 + k * 1000 + static_cast<int>(noise >> 16) % 97 - 48);
    }
    std::vector<int64_t> played;
    for (int b = 0; b * kClockBlock < 4 * 96000 + 100; ++b) {
        std::vector<Message> in;
        if (b == 0)
            in.push_back({0, korvo::kMidiStart});
        for (const auto t : clocks)
            if (t >= b * kClockBlock && t < (b + 1) * kClockBlock)
                in.push_back({t - b * kClockBlock, korvo::kMidiClock});
        for (const auto at : noteOnsOf(rig.block(in)))
            played.push_back(at);
    }
    // Four bars of sixteenths, and the fifth bar's first.
    ASSERT_EQ(played.size(), 65u);
    for (size_t i = 0; i < played.size(); ++i)
        EXPECT_NEAR(static_cast<double>(played[i]), 100.0 + 6000.0 * static_cast<double>(i), 96.0) << "step " << i;
}

TEST(MidiClock, AClockThatStopsComingMidBarStopsTheFollower) {
    ClockRig rig;
    rig.processor->setFollowMidiClock(true);
    rig.processor->setLane({0, 0xFFFF, 0, 16, 3});
    const auto pattern = rig.processor->copyPattern();
    int64_t lastNote = -1;
    for (int b = 0; b < 200; ++b) {
        std::vector<Message> in;
        if (b == 0)
            in.push_back({0, korvo::kMidiStart});
        // Clocks for one and a half beats (1,000 samples apart at 120 BPM), then none.
        for (int64_t t = 0; t < 36 * 1000; t += 1000)
            if (t >= b * kClockBlock && t < (b + 1) * kClockBlock)
                in.push_back({t - b * kClockBlock, korvo::kMidiClock});
        for (const auto at : noteOnsOf(rig.block(in)))
            lastNote = at;
    }
    EXPECT_FALSE(rig.processor->sequencer().runningFlag()) << "stops once the clock is gone";
    EXPECT_FALSE(rig.processor->sequencer().hostInfoFlag());
    EXPECT_EQ(rig.processor->syncSource(), "internal");
    // The last clock came at 35,000; the step at 36,000 was due before the
    // clock could be missed, none after.
    EXPECT_EQ(lastNote, 36000);
    EXPECT_TRUE(korvo::sameEditedContent(rig.processor->copyPattern(), pattern)) << "nothing lost";
}

} // namespace
} // namespace halden
