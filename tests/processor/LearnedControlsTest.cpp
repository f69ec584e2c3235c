// MIDI learn on the real processor and real buffers: learning a source, a
// learned knob sounding within its block and reaching the host through the
// message thread, learned buttons, a flood of MIDI, and the map's edits.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace halden {
namespace {

using namespace test;

constexpr double kRate = 48000.0;
constexpr int kBlock = 480; // 10 ms
constexpr int kBassDrum = 36, kSnare = 38;

// What the host hears of parameter changes.
struct HostEar final : juce::AudioProcessorListener {
    struct Change {
        int index;
        float value;
    };
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override {
        changes.push_back({index, value});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ended; }
    std::vector<Change> changes;
    int begun = 0, ended = 0;
};

struct Rig {
    Rig() : processor(makePlugin()), buffer(2, kBlock) { processor->prepareToPlay(kRate, kBlock); }
    // One block with these messages at their samples; the output's left channel.
    std::vector<float> block(const std::vector<std::pair<int, juce::MidiMessage>>& events = {}) {
        juce::MidiBuffer midi;
        for (const auto& [at, message] : events)
            midi.addEvent(message, at);
        processor->processBlock(buffer, midi);
        return {buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock};
    }
    int parameterIndex(const char* id) { return processor->state().getParameter(id)->getParameterIndex(); }
    float plain(const char* id) { return processor->state().getRawParameterValue(id)->load(); }
    KorvoProcessor& operator*() { return *processor; }
    KorvoProcessor* operator->() { return processor.get(); }

    std::unique_ptr<KorvoProcessor> processor;
    juce::AudioBuffer<float> buffer;
};

juce::MidiMessage cc(int number, int value, int channel = 1) {
    return juce::MidiMessage::controllerEvent(channel, number, value);
}
juce::MidiMessage noteOn(int note, int velocity = 100, int channel = 1) {
    return juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity));
}

korvo::MidiMapping mapping(const char* target, korvo::LearnInput input, int number, int channel = 0) {
    return {static_cast<uint8_t>(channel), input, static_cast<uint8_t>(number), *korvo::parseLearnTarget(target)};
}

void learn(KorvoProcessor& p, std::initializer_list<korvo::MidiMapping> mappings) {
    korvo::MidiLearnMap map;
    for (const auto& m : mappings)
        ASSERT_TRUE(map.learn(m));
    p.learnedControls().setMap(map);
}

TEST(LearnedControls, ALearnedKnobSoundsInItsBlockAndTheHostHearsOfItOnTheMessageThread) {
    Rig rig;
    HostEar ear;
    rig->addListener(&ear);
    const uint64_t revision = rig->learnedControls().revision();
    ASSERT_TRUE(rig->learnedControls().arm("bd_level"));
    EXPECT_EQ(rig->learnedControls().armedTarget(), "bd_level");
    EXPECT_NE(rig->learnedControls().revision(), revision);

    // The first controller that comes is learned, and does nothing else.
    rig.block({{5, cc(7, 20, 3)}});
    EXPECT_EQ(rig.plain("bd_level"), 64.0f);
    EXPECT_TRUE(rig->applyLearnedControls());
    EXPECT_EQ(rig->learnedControls().armedTarget(), "");
    const auto map = rig->learnedControls().map();
    ASSERT_EQ(map.count, 1);
    EXPECT_TRUE(map.mappings[0] == mapping("bd_level", korvo::LearnInput::controller, 7, 2));

    // Picked up at 64, then to the top: a bass drum on the same block plays
    // at the new level, before the host has heard anything.
    const auto learned = rig.block({{0, cc(7, 64, 3)}, {1, cc(7, 127, 3)}, {10, noteOn(kBassDrum)}});
    EXPECT_EQ(rig.plain("bd_level"), 64.0f);
    EXPECT_TRUE(ear.changes.empty());
    Rig reference;
    setPlain(*reference, "bd_level", 127.0f);
    reference.block();
    EXPECT_EQ(learned, reference.block({{10, noteOn(kBassDrum)}}));

    // The message thread tells the host, in one gesture.
    rig->applyLearnedControls();
    ASSERT_EQ(ear.changes.size(), 1u);
    EXPECT_EQ(ear.changes[0].index, rig.parameterIndex("bd_level"));
    EXPECT_EQ(ear.changes[0].value, 1.0f);
    EXPECT_EQ(ear.begun, 1);
    EXPECT_EQ(ear.ended, 1);
    EXPECT_EQ(rig.plain("bd_level"), 127.0f);

    // The panel moves it, even before a block ran: that value holds, and
    // the controller must pick it up again.
    setPlain(*rig, "bd_level", 30.0f);
    rig.block({{0, cc(7, 100, 3)}});
    rig->applyLearnedControls();
    EXPECT_EQ(rig.plain("bd_level"), 30.0f);
    EXPECT_EQ(ear.changes.size(), 2u);                 // the panel's
    rig.block({{0, cc(7, 31, 3)}, {1, cc(7, 29, 3)}}); // passes 30
    rig->applyLearnedControls();
    EXPECT_EQ(rig.plain("bd_level"), 29.0f);
    rig->removeListener(&ear);
}

TEST(LearnedControls, LearnedButtonsPressThePanelsButtons) {
    Rig rig;
    learn(*rig,
          {mapping("play", korvo::LearnInput::note, 60), mapping("stop", korvo::LearnInput::note, 61),
           mapping("tap", korvo::LearnInput::note, 62), mapping("pad_cy", korvo::LearnInput::note, kBassDrum),
           mapping("kit_next", korvo::LearnInput::controller, 20),
           mapping("kit_prev", korvo::LearnInput::controller, 21), mapping("solo_sd", korvo::LearnInput::note, 64),
           mapping("fill", korvo::LearnInput::note, 65), mapping("mute_sd", korvo::LearnInput::controller, 22)});
    auto pressAndApply = [&rig](const juce::MidiMessage& message) {
        rig.block({{0, message}});
        rig->applyLearnedControls();
        rig.block();
    };

    // Play toggles; stop stops.
    pressAndApply(noteOn(60));
    EXPECT_TRUE(rig->sequencer().runningFlag());
    pressAndApply(noteOn(60));
    EXPECT_FALSE(rig->sequencer().runningFlag());
    pressAndApply(noteOn(60));
    pressAndApply(noteOn(61));
    EXPECT_FALSE(rig->sequencer().runningFlag());

    // Three taps 0.6 s apart, timed by their samples: 100 BPM.
    rig.block({{0, noteOn(62)}});
    for (int b = 1; b < 60; ++b)
        rig.block();
    rig.block({{0, noteOn(62)}});
    for (int b = 1; b < 59; ++b)
        rig.block();
    rig.block({{kBlock - 1, noteOn(62)}}); // 0.6 s less a sample: still 100.0
    rig->applyLearnedControls();
    EXPECT_DOUBLE_EQ(rig->copyPattern().bpm, 100.0);

    // A learned note plays its pad, not the voice its number has.
    rig->takeHitMask();
    rig.block({{0, noteOn(kBassDrum, 90)}});
    EXPECT_EQ(rig->takeHitMask(), 1u << korvo::CY);

    pressAndApply(cc(20, 127));
    pressAndApply(cc(20, 0));
    pressAndApply(cc(20, 127));
    pressAndApply(cc(21, 127));
    EXPECT_EQ(rig->takeLearnedKitSteps(), 1);
    EXPECT_EQ(rig->takeLearnedKitSteps(), 0);

    pressAndApply(noteOn(64));
    EXPECT_EQ(rig->copyPattern().solos, 1u << korvo::SD);
    const int presses = rig->copyPattern().fillPresses;
    pressAndApply(noteOn(65));
    EXPECT_EQ(rig->copyPattern().fillPresses, presses + 1);

    // A learned mute holds from the next block on, before the host heard.
    rig.block({{0, cc(22, 127)}});
    rig.block({{0, noteOn(kSnare)}});
    EXPECT_EQ(rig->takeHitMask(), 0u);
    EXPECT_EQ(rig.plain("mute_sd"), 0.0f);
    rig->applyLearnedControls();
    EXPECT_EQ(rig.plain("mute_sd"), 1.0f);
}

// A learned pattern button asks for its pattern from the audio thread, and
// the editor shows it once the message thread has run.
TEST(LearnedControls, ALearnedPatternButtonAsksForItsPattern) {
    Rig rig;
    learn(*rig, {mapping("pattern_3", korvo::LearnInput::note, 70)});
    rig->play();
    rig.block();
    rig.block({{5, noteOn(70)}});
    EXPECT_EQ(rig->patternPlayer().queued(), 2) << "waits for the loop's end";
    EXPECT_EQ(rig->patternBank().selected, 0);
    rig->applyLearnedControls();
    EXPECT_EQ(rig->patternBank().selected, 2);
    rig.block();
    EXPECT_EQ(rig->patternPlayer().queued(), 2);
}

// While learning, the first note or controller that can be learned is
// learned, even inside a flood; the flood plays nothing else; a flood at a
// learned knob reaches the host as one change.
// Tempo, swing and accent: an encoder's steps within one block all count,
// from the value they left before the pattern took it.
TEST(LearnedControls, TheTempoSwingAndAccentKnobsMoveThePattern) {
    Rig rig;
    learn(*rig,
          {mapping("tempo", korvo::LearnInput::relativeTwos, 20), mapping("swing", korvo::LearnInput::controller, 21),
           mapping("accent", korvo::LearnInput::relativeOffset, 22)});
    rig->setBpm(120.0);
    rig.block();
    rig.block({{0, cc(20, 1)}, {1, cc(20, 1)}, {2, cc(20, 1)}, {3, cc(22, 60)}});
    rig.block({{0, cc(20, 2)}}); // before the message thread ran
    rig->applyLearnedControls();
    EXPECT_DOUBLE_EQ(rig->copyPattern().bpm, 125.0);
    EXPECT_DOUBLE_EQ(rig->copyPattern().accentAmount, 0.46);
    rig.block({{0, cc(21, 0)}, {1, cc(21, 127)}}); // picked up at 50 %, then to the top
    rig->applyLearnedControls();
    EXPECT_DOUBLE_EQ(rig->copyPattern().swing, 0.75);
    rig.block();
    EXPECT_DOUBLE_EQ(rig->sequencer().effectiveTempo(), 125.0);
}

TEST(LearnedControls, LearningInAFloodTakesTheFirstSourceAndTheHostHearsTheLastValue) {
    Rig rig;
    HostEar ear;
    rig->addListener(&ear);
    ASSERT_TRUE(rig->learnedControls().arm("sd_tune"));
    std::vector<std::pair<int, juce::MidiMessage>> flood;
    flood.push_back({0, juce::MidiMessage::pitchWheel(1, 100)});
    flood.push_back({0, cc(0, 1)});   // bank select: never learned
    flood.push_back({0, cc(120, 0)}); // all sound off
    for (int i = 0; i < 100; ++i)     // 10,000 a second for 10 ms
        flood.push_back({i * kBlock / 100, i % 2 ? cc(74, i) : noteOn(50 + i % 10)});
    rig.block(flood);
    rig->applyLearnedControls();
    auto map = rig->learnedControls().map();
    ASSERT_EQ(map.count, 1);
    EXPECT_TRUE(map.mappings[0] == mapping("sd_tune", korvo::LearnInput::note, 50));

    ASSERT_TRUE(rig->learnedControls().arm("sd_tune"));
    rig.block({{0, cc(74, 3)}});
    rig->applyLearnedControls();
    map = rig->learnedControls().map();
    ASSERT_EQ(map.count, 1); // the target's note mapping went
    EXPECT_TRUE(map.mappings[0] == mapping("sd_tune", korvo::LearnInput::controller, 74));

    for (int b = 0; b < 10; ++b) {
        std::vector<std::pair<int, juce::MidiMessage>> sweep;
        for (int i = 0; i < 100; ++i)
            sweep.push_back({i * kBlock / 100, cc(74, 64 + (b * 100 + i) % 64)});
        rig.block(sweep);
    }
    EXPECT_TRUE(ear.changes.empty());
    rig->applyLearnedControls();
    ASSERT_EQ(ear.changes.size(), 1u);
    EXPECT_EQ(rig.plain("sd_tune"), static_cast<float>(64 + 999 % 64));
    rig->removeListener(&ear);
}

// The audio thread plays a flood of learned and unlearned MIDI while the
// message thread arms, learns, edits and takes what it left, as a panel and
// a controller would at once; runs under ThreadSanitizer too. Every mapping
// stays whole, and the host has the value that plays.
TEST(LearnedControls, TheAudioThreadPlaysOnWhileTheMessageThreadLearnsAndEdits) {
    Rig rig;
    learn(*rig,
          {mapping("bd_tune", korvo::LearnInput::relativeTwos, 74), mapping("play", korvo::LearnInput::note, 60)});
    std::atomic<bool> done{false};
    constexpr int kBlocks = 400;
    std::thread audio([&] {
        for (int b = 0; b < kBlocks; ++b) {
            // An unlearned note first (what an armed target takes), then
            // the encoder up and down ten times each, and notes between.
            std::vector<std::pair<int, juce::MidiMessage>> events{{0, noteOn(61)}};
            for (int i = 0; i < 20; ++i)
                events.push_back({1 + i * 20, cc(74, i % 2 ? 1 : 127)});
            events.push_back({420, noteOn(60 + b % 2)});
            events.push_back({450, cc(75, b % 128)});
            rig.block(events);
        }
        done.store(true);
    });
    for (int round = 0; !done.load(); ++round) {
        rig->applyLearnedControls();
        if (round % 50 == 10)
            rig->learnedControls().arm("sd_tune");
        if (round % 50 == 30)
            rig->learnedControls().remove(2);
        (void)rig->learnedControls().revision();
        (void)rig->learnedControls().armedTarget();
    }
    audio.join();
    rig->applyLearnedControls();
    const auto map = rig->learnedControls().map();
    for (int i = 0; i < map.count; ++i)
        EXPECT_TRUE(korvo::isValidMapping(map.mappings[static_cast<size_t>(i)]));

    // Whatever was learned meanwhile, the host has what plays: three steps
    // from there reach it as three steps.
    rig->learnedControls().arm(""); // a target may still wait
    learn(*rig, {mapping("bd_tune", korvo::LearnInput::relativeTwos, 74)});
    rig.block();
    const float before = rig.plain("bd_tune");
    const int step = before > 64.0f ? 127 : 1;
    rig.block({{0, cc(74, step)}, {1, cc(74, step)}, {2, cc(74, step)}});
    rig->applyLearnedControls();
    EXPECT_EQ(rig.plain("bd_tune"), before + (step == 1 ? 3.0f : -3.0f));
}

TEST(LearnedControls, EditsOfTheMapKeepItsRules) {
    auto p = makePlugin();
    auto& learned = p->learnedControls();
    EXPECT_FALSE(learned.arm("bd_colour"));
    EXPECT_FALSE(learned.arm("solo_"));
    EXPECT_TRUE(learned.arm("kit_next"));
    EXPECT_TRUE(learned.arm(""));
    EXPECT_EQ(learned.armedTarget(), "");
    EXPECT_FALSE(learned.active());

    learn(*p,
          {mapping("bd_tune", korvo::LearnInput::controller, 7), mapping("sd_tune", korvo::LearnInput::controller, 39),
           mapping("lt_tune", korvo::LearnInput::controller, 50), mapping("pad_bd", korvo::LearnInput::note, 36)});
    EXPECT_TRUE(learned.active());
    struct Case {
        int index;
        korvo::LearnInput input;
        bool changes;
    } cases[] = {
        {3, korvo::LearnInput::controller, false}, // a note stays a note
        {0, korvo::LearnInput::note, false},
        {2, korvo::LearnInput::controller14, false}, // 50 has no fine half
        {4, korvo::LearnInput::relativeTwos, false},
        {-1, korvo::LearnInput::relativeTwos, false},
        {2, korvo::LearnInput::relativeOffset, true},
        {2, korvo::LearnInput::relativeTwos, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(learned.setInput(c.index, c.input), c.changes) << c.index;
    EXPECT_EQ(learned.map().mappings[2].input, korvo::LearnInput::relativeTwos);
    // 7 as 14 bits takes 39 from sd_tune, and keeps its place.
    EXPECT_TRUE(learned.setInput(0, korvo::LearnInput::controller14));
    auto map = learned.map();
    ASSERT_EQ(map.count, 3);
    EXPECT_TRUE(map.mappings[0] == mapping("bd_tune", korvo::LearnInput::controller14, 7));
    EXPECT_EQ(korvo::learnTargetName(map.mappings[1].target), "lt_tune");
    EXPECT_TRUE(learned.remove(1));
    EXPECT_FALSE(learned.remove(2));
    EXPECT_EQ(learned.map().count, 2);
    learned.clear();
    EXPECT_EQ(learned.map().count, 0);
}

} // namespace
} // namespace halden
