// The standalone in time with a Link session: a second peer in the test
// plays, sets the tempo, hears Korvo's starts, stops and tempo, and leaves.
// The processor's blocks keep a clock of their own, a block's length apart,
// so that where its steps fall is compared with the session's timeline.
#include "LinkTransport.h"
#include "AllocationCounter.h"
#include "SequencerTestSupport.h"
#include "TransportSync.h"

#include <ableton/Link.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace halden {
namespace {

using std::chrono::microseconds;

// Asks until the answer comes, for ten seconds at most: peers find each
// other over the network, and each question waits on them, not on a guess.
template <typename Ask> bool waitFor(Ask&& ask) {
    for (int i = 0; i < 2000; ++i) {
        if (ask())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ask();
}

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// Korvo's processor on a Link transport whose clock is the blocks' own.
struct LinkRig {
    ableton::Link& peer;
    microseconds clock;
    std::unique_ptr<KorvoProcessor> processor = test::makeProcessor(juce::AudioProcessor::wrapperType_Standalone, true);
    LinkTransport transport{120.0, [this] { return clock; }};
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
    int64_t samples = 0;

    explicit LinkRig(ableton::Link& p) : peer(p), clock(p.clock().micros()) {
        processor->setMidiOutput(true);
        processor->prepareToPlay(kRate, kBlock);
        processor->setLane({0, 0x1, 0, 16, 3}); // the first sixteenth of every bar
        midi.ensureSize(4096);
        transport.enable(true);
    }
    ~LinkRig() { processor->setExternalTransport(nullptr); }

    bool joined() {
        return waitFor([this] { return transport.peers() >= 1 && peer.numPeers() >= 1; });
    }

    // Runs blocks until a note comes or `most` blocks passed; its time.
    std::optional<microseconds> runToNote(int most) {
        for (int b = 0; b < most; ++b) {
            const auto blockStart = clock;
            midi.clear();
            processor->processBlock(buffer, midi);
            samples += kBlock;
            clock = blockStart + microseconds(static_cast<int64_t>(std::llround(kBlock * 1e6 / kRate)));
            for (const auto m : midi)
                if (m.numBytes == 3 && (m.data[0] & 0xF0) == 0x90 && m.data[2] > 0)
                    return blockStart +
                           microseconds(static_cast<int64_t>(std::llround(m.samplePosition * 1e6 / kRate)));
        }
        return std::nullopt;
    }
};

// All in one test: a Link session is the whole network's, so two of these
// at once would hear each other.
TEST(LinkTransport, KeepsTimeWithAPeer) {
    ableton::Link peer(100.0);
    peer.enableStartStopSync(true);
    peer.enable(true);
    LinkRig rig(peer);
    ASSERT_TRUE(rig.joined()) << "no Link peer found on this machine's network";

    // The peer plays at 100 BPM; Korvo takes its tempo and its bars.
    {
        auto state = peer.captureAppSessionState();
        state.setTempo(100.0, peer.clock().micros());
        state.setIsPlaying(true, peer.clock().micros());
        peer.commitAppSessionState(state);
    }
    ASSERT_TRUE(waitFor([&] {
        const auto where = rig.transport.position();
        return where && where->playing.value_or(false) && std::abs(where->tempo - 100.0) < 1e-3;
    }));
    rig.processor->setExternalTransport(&rig.transport);
    rig.clock = peer.clock().micros();
    const auto first = rig.runToNote(1000);
    ASSERT_TRUE(first.has_value());
    // The peer's bar that begins nearest that note.
    const auto session = peer.captureAppSessionState();
    const double bar = std::round(session.beatAtTime(*first, LinkTransport::kQuantum) / 4.0) * 4.0;
    const auto barTime = session.timeAtBeat(bar, LinkTransport::kQuantum);
    const auto apart = std::chrono::duration<double, std::milli>(*first - barTime).count();
    std::printf("first step %.3f ms from the peer's bar\n", apart);
    EXPECT_LT(std::abs(apart), 1.0);
    for (int bars = 0; bars < 4; ++bars)
        ASSERT_TRUE(rig.runToNote(2000).has_value());
    EXPECT_NEAR(rig.processor->sequencer().effectiveTempo(), 100.0, 0.1);
    EXPECT_EQ(rig.processor->syncSource(), "link");
    EXPECT_GE(rig.processor->syncPeers(), 1);

    // Korvo's stop, play and tempo reach the peer.
    rig.processor->stop();
    EXPECT_TRUE(waitFor([&] { return !peer.captureAppSessionState().isPlaying(); }));
    rig.processor->play();
    EXPECT_TRUE(waitFor([&] { return peer.captureAppSessionState().isPlaying(); }));
    rig.processor->setBpm(90.0);
    // Link keeps a tempo as microseconds a beat.
    EXPECT_TRUE(waitFor([&] { return std::abs(peer.captureAppSessionState().tempo() - 90.0) < 1e-3; }));

    // Asking the position neither allocates nor locks.
    if (test::countsAllocations()) {
        test::AllocationScope scope;
        for (int i = 0; i < 100; ++i)
            (void)rig.transport.position();
        EXPECT_EQ(scope.allocations(), 0);
        EXPECT_EQ(scope.locks(), 0);
    }

    // The peer leaves in the middle of a bar: Korvo's session keeps its
    // timeline, so the bars go on where they were.
    ASSERT_TRUE(waitFor([&] {
        const auto where = rig.transport.position();
        return where && std::abs(where->tempo - 90.0) < 1e-3;
    }));
    rig.clock = peer.clock().micros();
    ASSERT_TRUE(rig.runToNote(2000).has_value());
    for (int b = 0; b < 10; ++b)
        rig.runToNote(1);
    peer.enable(false);
    ASSERT_TRUE(waitFor([&] { return rig.transport.peers() == 0; }));
    const auto after = rig.runToNote(2000);
    ASSERT_TRUE(after.has_value()) << "plays on alone";
    EXPECT_NEAR(rig.processor->sequencer().effectiveTempo(), 90.0, 0.1);
    rig.processor->setExternalTransport(nullptr);

    // The standalone's choice: kept in the settings with the clock sending,
    // refused when unknown; on a device that is not JACK's, Korvo's own
    // clock, MIDI clock and Link are offered.
    juce::AudioDeviceManager devices;
    juce::PropertySet settings;
    auto processor = test::makeProcessor(juce::AudioProcessor::wrapperType_Standalone);
    {
        TransportSync sync(devices, *processor, &settings);
        EXPECT_EQ(sync.choice(), "jack");
        EXPECT_EQ(sync.following(), nullptr) << "no JACK device";
        EXPECT_EQ(juce::JSON::toString(sync.describe(), true),
                  R"({"choice": "jack", "options": ["internal", "clock", "link"], "sendClock": false})");
        EXPECT_FALSE(sync.choose("midi"));
        EXPECT_TRUE(sync.choose("clock"));
        EXPECT_EQ(sync.following(), nullptr);
        EXPECT_EQ(processor->syncSource(), "internal") << "until a clock comes";
        sync.setSendClock(true);
        EXPECT_TRUE(sync.choose("link"));
        ASSERT_NE(sync.following(), nullptr);
        EXPECT_STREQ(sync.following()->name(), "link");
        EXPECT_EQ(settings.getValue("sync"), "link");
    }
    TransportSync again(devices, *processor, &settings);
    EXPECT_EQ(again.choice(), "link");
    EXPECT_TRUE(again.sendsClock());
    EXPECT_TRUE(again.choose("internal"));
    EXPECT_EQ(again.following(), nullptr);
}

} // namespace
} // namespace halden
