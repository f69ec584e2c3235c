/*
 * Feeds MIDI messages and sequencer hits through the processor one block at a time and checks the
 * result to the sample, both as sound and as outgoing MIDI. The input tests mostly build a
 * standalone processor, prepare it, process one block and read back what was taken from it. The
 * tests of outgoing notes use a rig whose clock counts samples across runs, so an event's position
 * is absolute. Velocity 0 in a returned event stands for a note-off.
 */
#include "SequencerTestSupport.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

using namespace test;

TEST(MidiInput, NotesPlayVoicesThroughTheMap) {
    struct Case {
        const char* what;
        juce::MidiMessage message;
        float noteMap;
        uint32_t hits;
    };
    // Each voice has one bit in the mask: in map 0, note 51 lies 15 above note 36 and sets bit 15.
    // Channels 1 and 16 both play, so the channel does not choose the voice. MIDI treats a note-on
    // with velocity 0 as a note-off, so it must hit nothing.
    const Case cases[] = {
        {"Rack 36 bass drum", juce::MidiMessage::noteOn(1, 36, uint8_t{100}), 0.0f, 1u},
        {"Rack 36 cymbal", juce::MidiMessage::noteOn(16, 51, uint8_t{100}), 0.0f, 1u << 15},
        {"GM closed hat", juce::MidiMessage::noteOn(10, 44, uint8_t{100}), 1.0f, 1u << 13},
        {"unmapped", juce::MidiMessage::noteOn(10, 52, uint8_t{100}), 1.0f, 0u},
        {"velocity 0", juce::MidiMessage::noteOn(10, 36, uint8_t{0}), 0.0f, 0u},
        {"note-off", juce::MidiMessage::noteOff(10, 36, uint8_t{64}), 0.0f, 0u},
    };
    for (const auto& c : cases) {
        // A new processor for each case keeps hits, ringing sound and the chosen map out of the
        // next one.
        auto p = makeStandalone();
        p->prepareToPlay(44100.0, 512);
        setPlain(*p, "note_map", c.noteMap);
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        midi.addEvent(c.message, 100);
        p->processBlock(buffer, midi);
        EXPECT_EQ(p->takeHitMask(), c.hits) << c.what;
        if (c.hits != 0) {
            EXPECT_EQ(buffer.getMagnitude(0, 0, 100), 0.0f) << c.what; // nothing before the note's sample
            EXPECT_GT(buffer.getMagnitude(0, 100, 412), 0.0f) << c.what;
        }
        EXPECT_TRUE(midi.isEmpty()) << c.what; // input is not passed through
    }
}

TEST(MidiInput, ProgramChangesAreKeptWithTheBankSelectedBeforeThem) {
    using Change = std::optional<std::pair<int, int>>;
    struct Case {
        const char* what;
        std::vector<juce::MidiMessage> messages;
        Change expected;
    };
    // The program change on channel 5 still gets the bank chosen on channel 1, so the bank is
    // shared by the channels.
    const Case cases[] = {
        {"nothing", {}, std::nullopt},
        {"a program in bank 0", {juce::MidiMessage::programChange(1, 3)}, Change{{0, 3}}},
        {"controller 0 picks the bank",
         {juce::MidiMessage::controllerEvent(1, 0, 1), juce::MidiMessage::programChange(1, 2)},
         Change{{1, 2}}},
        {"controller 32 while 0 is at 0",
         {juce::MidiMessage::controllerEvent(1, 0, 0), juce::MidiMessage::controllerEvent(1, 32, 1),
          juce::MidiMessage::programChange(5, 0)},
         Change{{1, 0}}},
        {"the last of two",
         {juce::MidiMessage::programChange(1, 4), juce::MidiMessage::programChange(1, 7)},
         Change{{0, 7}}},
        {"a bank alone", {juce::MidiMessage::controllerEvent(1, 0, 1)}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto p = makeStandalone();
        p->prepareToPlay(44100.0, 512);
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        // Rising positions 10, 11, 12 keep the messages in order, which decides the bank a program
        // change gets.
        int at = 10;
        for (const auto& m : c.messages)
            midi.addEvent(m, at++);
        p->processBlock(buffer, midi);
        EXPECT_EQ(p->takeProgramChange(), c.expected) << c.what;
        EXPECT_EQ(p->takeProgramChange(), std::nullopt) << c.what << ": taken once";
        EXPECT_EQ(p->takeHitMask(), 0u) << c.what;
    }
}

TEST(MidiInput, MutedVoicesIgnoreNotes) {
    auto p = makeStandalone();
    p->prepareToPlay(44100.0, 512);
    setPlain(*p, "mute_bd", 1.0f);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 36, uint8_t{100}), 0);
    p->processBlock(buffer, midi);
    EXPECT_EQ(p->takeHitMask(), 0u);
    // JUCE leaves a new buffer's samples undefined, so exact silence also needs processBlock to
    // write the whole block.
    EXPECT_EQ(buffer.getMagnitude(0, 0, 512), 0.0f);
}

TEST(MidiInput, AllSoundOffSilencesAtOnceAndEndsPendingNotes) {
    SequencerRig rig;
    rig.processor->audition(0);
    rig.processor->audition(1);
    rig.run(512);
    juce::MidiBuffer input;
    input.addEvent(juce::MidiMessage::allSoundOff(1), 200);
    // Taken before the run, because running moves the clock on.
    const int64_t start = rig.clock;
    const auto events = rig.run(512, input);
    // One note-off for each auditioned voice. The assertion ends the test on a wrong count, before
    // events are indexed or compared.
    ASSERT_EQ(events.size(), 2u);
    for (const auto& e : events) {
        EXPECT_EQ(e.velocity, 0);
        EXPECT_EQ(e.sample, start + 200);
    }
    EXPECT_EQ(rig.buffer.getMagnitude(0, 200, 312), 0.0f);
    // The voices were still sounding up to sample 200, so the silence after it comes from the
    // message and not from their decay.
    EXPECT_GT(rig.buffer.getMagnitude(0, 0, 200), 0.0f);
}

TEST(MidiOutput, NoteOffsFollowOneSixteenthLater) {
    SequencerRig rig;
    rig.lane(0, 0x1, 2); // a hit every other sixteenth
    rig.processor->play();
    const auto events = rig.run(3 * 5513);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].sample, 0);
    EXPECT_GT(events[0].velocity, 0);
    // A sixteenth is 5512.5 samples here, rounded up to 5513. Two make exactly 11025, not 11026,
    // so rounding does not add up from step to step.
    EXPECT_EQ(events[1].sample, 5513);
    EXPECT_EQ(events[1].velocity, 0);
    EXPECT_EQ(events[2].sample, 11025);
}

TEST(MidiOutput, RetriggerSendsTheNoteOffFirst) {
    SequencerRig rig;
    rig.processor->setBpm(300.0); // note length 2205 samples, a sixteenth at 300 bpm
    rig.lane(0, 0xFFFF, 16, 5);   // thirty-seconds: 1102.5 samples apart
    rig.processor->play();
    const auto events = rig.run(2048);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].velocity > 0, true);
    // The second hit, at 1102.5 rounded up, comes before the first note's 2205 samples are over.
    // Its note-off is therefore pulled forward to the same sample and must come first in the list,
    // or it would end the new note.
    EXPECT_EQ(events[1].sample, 1103);
    EXPECT_EQ(events[1].velocity, 0);
    EXPECT_EQ(events[2].sample, 1103);
    EXPECT_GT(events[2].velocity, 0);
}

TEST(MidiOutput, StopFlushesPendingNotesAtTheNextBlock) {
    SequencerRig rig;
    rig.lane(0, 0x1);
    rig.processor->play();
    rig.run(512);
    rig.processor->stop();
    const int64_t start = rig.clock;
    const auto events = rig.run(512);
    // Without the stop this note would end a sixteenth after its start, well beyond these two
    // short runs.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].sample, start);
    EXPECT_EQ(events[0].velocity, 0);
}

TEST(MidiOutput, OffInThisApplication) {
    auto p = makeStandalone();
    EXPECT_FALSE(p->producesMidi());
    p->setMidiOutput(true);
    p->prepareToPlay(44100.0, 512);
    p->setLane({0, 1, 0, 16, 3});
    p->play();
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    p->processBlock(buffer, midi);
    // The hit proves that the sequencer played, so the empty MIDI buffer is not just the lack of a
    // note, even with output requested.
    EXPECT_EQ(p->takeHitMask(), 1u);
    EXPECT_TRUE(midi.isEmpty());
}

} // namespace
} // namespace halden
