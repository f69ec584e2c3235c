// The bank of patterns and the song on the real processor and real buffers:
// what plays where, to the sample, as the panel and MIDI ask for it.
#include "SequencerTestSupport.h"

#include "MidiNoteMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <tuple>

namespace halden {
namespace {

using namespace test;
using Onsets = std::vector<int64_t>;

int noteOf(int voice) { return korvo::voiceToNote(voice, false); }

// The sample a beat falls on at 120 BPM.
int64_t beatSample(double beats, double rate) { return static_cast<int64_t>(std::ceil(beats * 0.5 * rate - 1e-6)); }

// Pattern n plays voice n on its first step, and voice 15 on its ninth.
void fillBank(SequencerRig& rig, int patterns) {
    for (int n = 0; n < patterns; ++n) {
        rig.processor->selectPattern(n);
        rig.lane(n, 0x1);
        rig.lane(15, 0x100);
    }
    rig.processor->selectPattern(0);
}

TEST(PatternBank, TheNextPatternTakesOverAtTheLoopEndToTheSample) {
    for (const double rate : {44100.0, 48000.0}) {
        SequencerRig rig(rate, 441);
        fillBank(rig, 2);
        rig.processor->play();
        auto events = rig.run(beatSample(1.5, rate));
        rig.processor->selectPattern(1);
        const auto later = rig.run(beatSample(8.5, rate) - rig.clock);
        events.insert(events.end(), later.begin(), later.end());
        EXPECT_EQ(onsetsOf(events, noteOf(0)), (Onsets{0})) << rate;
        EXPECT_EQ(onsetsOf(events, noteOf(1)), (Onsets{beatSample(4, rate), beatSample(8, rate)})) << rate;
        EXPECT_EQ(onsetsOf(events, noteOf(15)), (Onsets{beatSample(2, rate), beatSample(6, rate)})) << rate;
        EXPECT_EQ(rig.processor->patternPlayer().playing(), 1);
    }
}

TEST(PatternBank, ASongOfThreeEntriesPlaysEndToEndAndStops) {
    SequencerRig rig(48000.0, 512);
    fillBank(rig, 3);
    korvo::Song song;
    song.on = true;
    song.loop = false;
    song.count = 3;
    song.entries[0] = {2, 1};
    song.entries[1] = {0, 2};
    song.entries[2] = {1, 1};
    rig.processor->setSong(song);
    rig.processor->play();
    const auto events = rig.run(beatSample(24, 48000.0));
    auto at = [](double beats) { return beatSample(beats, 48000.0); };
    EXPECT_EQ(onsetsOf(events, noteOf(2)), (Onsets{0}));
    EXPECT_EQ(onsetsOf(events, noteOf(0)), (Onsets{at(4), at(8)}));
    EXPECT_EQ(onsetsOf(events, noteOf(1)), (Onsets{at(12)}));
    EXPECT_EQ(onsetsOf(events, noteOf(15)), (Onsets{at(2), at(6), at(10), at(14)}));
    EXPECT_FALSE(rig.processor->sequencer().runningFlag()) << "the song stopped at its end";
    EXPECT_EQ(rig.processor->patternPlayer().songEnds(), 1u);

    // Play again starts it from the top.
    rig.processor->play();
    const int64_t start = rig.clock;
    EXPECT_EQ(onsetsOf(rig.run(512), noteOf(2)), (Onsets{start}));
}

TEST(PatternBank, NotesOfTheChosenOctaveSelectPatternsAndPlayNoVoice) {
    SequencerRig rig(48000.0, 512);
    fillBank(rig, 4);
    rig.processor->setPatternChangeAtOnce(true);
    rig.processor->play();
    rig.run(512);
    // Off by default: note 3 is no pattern's.
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::noteOn(1, 3, 0.8f), 0);
    rig.run(512, off);
    EXPECT_EQ(rig.processor->patternPlayer().playing(), 0);

    rig.processor->setSelectOctave(4); // notes 48 to 63
    rig.run(512);
    rig.processor->takeHitMask();
    juce::MidiBuffer choose;
    choose.addEvent(juce::MidiMessage::noteOn(10, 48 + 3, 0.8f), 10);
    choose.addEvent(juce::MidiMessage::noteOff(10, 48 + 3), 20);
    rig.run(1024, choose);
    EXPECT_EQ(rig.processor->patternPlayer().playing(), 3);
    EXPECT_EQ(rig.processor->takeHitMask() & (1u << korvo::noteToVoice(51, false)), 0u)
        << "the note chose a pattern and played no voice";
    // A voice's note outside the octave still plays it.
    const int voice = 0;
    ASSERT_LT(noteOf(voice), 48);
    rig.processor->takeHitMask();
    juce::MidiBuffer play;
    play.addEvent(juce::MidiMessage::noteOn(10, noteOf(voice), 0.8f), 0);
    rig.run(512, play);
    EXPECT_NE(rig.processor->takeHitMask() & (1u << voice), 0u);
}

// With the host driving the transport, its position picks the song's entry:
// a jump lands in the entry that holds the beat.
TEST(PatternBank, TheHostsPositionPicksTheSongsEntry) {
    SequencerRig rig(48000.0, 480, juce::AudioProcessor::wrapperType_VST3);
    fillBank(rig, 3);
    korvo::Song song;
    song.on = true;
    song.count = 3;
    song.entries[0] = {0, 2}; // beats 0 to 8
    song.entries[1] = {1, 1}; // 8 to 12
    song.entries[2] = {2, 1}; // 12 to 16
    rig.processor->setSong(song);
    FakePlayHead head;
    rig.processor->setPlayHead(&head);
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(120.0);
    info.setIsPlaying(true);
    for (const auto& [beat, entry, pattern] : {std::tuple{9.0, 1, 1}, {5.0, 0, 0}, {15.5, 2, 2}, {17.0, 0, 0}}) {
        info.setPpqPosition(beat);
        head.position = info;
        rig.run(480);
        EXPECT_EQ(rig.processor->patternPlayer().entry(), entry) << beat;
        EXPECT_EQ(rig.processor->patternPlayer().playing(), pattern) << beat;
    }
    // Just before the third entry: its first step falls inside the block.
    info.setPpqPosition(12.0 - 0.01);
    head.position = info;
    const int64_t start = rig.clock;
    const auto events = rig.run(480);
    EXPECT_EQ(onsetsOf(events, noteOf(2)), (Onsets{start + 240})) << "0.01 beats at 120 BPM and 48 kHz";
    rig.processor->setPlayHead(nullptr);
}

// The audio thread plays on, block after block, while the message thread
// asks for patterns, edits them, puts others in and changes the song; run
// under ThreadSanitizer too.
TEST(PatternBank, TheAudioThreadPlaysOnWhileTheBankChanges) {
    SequencerRig rig(48000.0, 64);
    fillBank(rig, 4);
    rig.processor->play();
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        while (!done.load()) {
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::noteOn(1, 60 + blocks.load() % 16, 0.5f), 3);
            rig.processor->processBlock(buffer, midi);
            blocks.fetch_add(1);
        }
    });
    korvo::Song song;
    song.count = 2;
    song.entries[0] = {1, 1};
    song.entries[1] = {2, 2};
    rig.processor->setSelectOctave(5);
    for (int i = 0; i < 400 || blocks.load() < 400; ++i) {
        rig.processor->selectPattern(i % 5);
        rig.lane(i % 16, static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull, 1 + i % 16);
        rig.processor->putPattern((i + 2) % 16, rig.processor->patternBank().patterns[static_cast<size_t>(i % 4)]);
        song.on = i % 7 < 3;
        song.loop = i % 2 == 0;
        rig.processor->setSong(song);
        rig.processor->setPatternChangeAtOnce(i % 3 == 0);
    }
    done.store(true);
    audio.join();
    EXPECT_GE(blocks.load(), 400);
}

} // namespace
} // namespace halden
