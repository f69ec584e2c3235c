/*
 * Turns step patterns into MIDI files through writePatternMidi and checks what comes out.
 * exportPattern passes a pattern and a tempo through a snapshot to the writer; the bytes then go
 * either to the midicsv tool, for an exact comparison of lines, or to readMidi, for comparisons of
 * ticks, notes and velocities. Times are in ticks at 96 per quarter note, so a 4/4 bar is 384
 * ticks and a sixteenth is 24. The first test needs midicsv to be runnable, since a failed start
 * returns an error text in place of the expected lines.
 */
#include "MidiFileTestSupport.h"

#include <cmath>
#include <limits>

namespace halden {
namespace {

using halden::test::NoteOn;
using halden::test::noteOnsOf;
using halden::test::readMidi;

int rackNote(int voice) { return 36 + voice; }

// Sets the lowest count bits, so 12 gives 0xFFF. A count of 64 needs its own branch because
// shifting a 64-bit value by 64 is undefined.
uint64_t allSteps(int count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

juce::MemoryBlock exportPattern(const korvo::Pattern& pattern, double tempo = 120.0) {
    return halden::writePatternMidi(korvo::makePatternSnapshot(pattern, tempo), rackNote);
}

// The loop length is the time of the end-of-track event, which has to be the last event of the
// track.
int loopEndOf(const juce::MidiFile& file, int track) {
    const auto& sequence = *file.getTrack(track);
    const auto& last = sequence.getEventPointer(sequence.getNumEvents() - 1)->message;
    EXPECT_TRUE(last.isEndOfTrackMetaEvent());
    return juce::roundToInt(last.getTimeStamp());
}

TEST(MidiExport, AnotherProgramReadsTheExactFile) {
    halden::test::ScratchFolder scratch;

    // Nothing on: one bar holding only the meta events.
    EXPECT_EQ(halden::test::midicsvLines(scratch, exportPattern(korvo::Pattern{})),
              juce::StringArray({"0, 0, Header, 1, 2, 96", "1, 0, Start_track", "1, 0, Title_t, \"Korvo\"",
                                 "1, 0, Tempo, 500000", "1, 0, Time_signature, 4, 2, 1, 96", "1, 384, End_track",
                                 "2, 0, Start_track", "2, 0, Title_t, \"Korvo drums\"", "2, 384, End_track",
                                 "0, 0, End_of_file"}));

    // Two voices on one tick: voices in order, note-offs 6 ticks later with
    // velocity 0, everything on channel 10 (9 counted from 0).
    korvo::Pattern pattern;
    // Steps count from the lowest bit, so 0b10001 turns on steps 0 and 4. Step 0 keeps the default
    // velocity 110; step 4 falls on tick 4 * 24 = 96, where the accent raises 100 to 117.
    pattern.lane[0] = 0b10001;
    pattern.accent[0] = 0b10000;
    pattern.vel[0][4] = 100;
    pattern.lane[1] = 0b10000;
    pattern.vel[1][4] = 90;
    EXPECT_EQ(halden::test::midicsvLines(scratch, exportPattern(pattern, 97.5)),
              juce::StringArray({"0, 0, Header, 1, 2, 96", "1, 0, Start_track", "1, 0, Title_t, \"Korvo\"",
                                 "1, 0, Tempo, 615385", "1, 0, Time_signature, 4, 2, 1, 96", "1, 384, End_track",
                                 "2, 0, Start_track", "2, 0, Title_t, \"Korvo drums\"", "2, 0, Note_on_c, 9, 36, 110",
                                 "2, 6, Note_off_c, 9, 36, 0", "2, 96, Note_on_c, 9, 36, 117",
                                 "2, 96, Note_on_c, 9, 37, 90", "2, 102, Note_off_c, 9, 36, 0",
                                 "2, 102, Note_off_c, 9, 37, 0", "2, 384, End_track", "0, 0, End_of_file"}));
}

TEST(MidiExport, StepTimesAndLoopLengthFollowEachLanesRate) {
    struct Case {
        const char* what;
        int length;
        int rate;
        uint64_t steps;
        double swing;
        int loopEnd;
        std::vector<int> firstTicks;
        size_t count;
        int lastTick;
    };
    // Rates 0 to 5 give steps of 96, 48, 32, 24, 16 and 12 ticks. Swing is the share of a pair of
    // steps that the first one takes: 0.75 of a 48-tick pair puts the second note at 36, and
    // 0.546875 of a 96-tick pair is 52.5, which goes to 53. The loop is filled up to whole bars:
    // 64 sixteenth triplets take 1024 ticks, so the loop is 1152 and the first 8 steps sound
    // again, making 72 notes.
    const Case cases[] = {
        {"sixteenths", 16, 3, allSteps(16), 0.5, 384, {0, 24, 48, 72}, 16, 360},
        {"swung sixteenths", 16, 3, allSteps(16), 0.75, 384, {0, 36, 48, 84}, 16, 372},
        {"swung eighths", 8, 1, allSteps(8), 0.6, 384, {0, 58, 96, 154}, 8, 346},
        {"swing rounds halves later", 8, 1, allSteps(8), 0.546875, 384, {0, 53, 96, 149}, 8, 341},
        {"eighth triplets never swing", 12, 2, allSteps(12), 0.75, 384, {0, 32, 64, 96}, 12, 352},
        {"sixteenth triplets never swing", 24, 4, allSteps(24), 0.75, 384, {0, 16, 32, 48}, 24, 368},
        {"64 quarters: 16 bars", 64, 0, allSteps(64), 0.5, 6144, {0, 96, 192, 288}, 64, 6048},
        {"64 thirty-seconds: 2 bars", 64, 5, allSteps(64), 0.5, 768, {0, 12, 24, 36}, 64, 756},
        {"swung thirty-seconds", 64, 5, allSteps(64), 0.75, 768, {0, 18, 24, 42}, 64, 762},
        {"64 sixteenth triplets: 3 bars, the lane starts over", 64, 4, allSteps(64), 0.5, 1152, {0, 16, 32}, 72, 1136},
        {"a 12-step lane fills its bar", 12, 3, allSteps(12), 0.5, 384, {0, 24, 48}, 16, 360},
        {"steps past the length neither sound nor lengthen", 16, 0, uint64_t{1} << 20, 0.5, 384, {}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        korvo::Pattern pattern;
        pattern.lane[3] = c.steps;
        pattern.length[3] = c.length;
        pattern.rate[3] = c.rate;
        pattern.swing = c.swing;
        const auto file = readMidi(exportPattern(pattern));
        ASSERT_EQ(file.getNumTracks(), 2);
        EXPECT_EQ(loopEndOf(file, 0), c.loopEnd);
        EXPECT_EQ(loopEndOf(file, 1), c.loopEnd);

        const auto notes = noteOnsOf(*file.getTrack(1));
        ASSERT_EQ(notes.size(), c.count);
        for (size_t i = 0; i < c.firstTicks.size(); ++i)
            EXPECT_EQ(notes[i].tick, c.firstTicks[i]) << "note " << i;
        if (!notes.empty()) {
            EXPECT_EQ(notes.back().tick, c.lastTick);
        }

        // Each note is 6 ticks long, on channel 10, with its note-off paired.
        auto track = *file.getTrack(1);
        // readMidi asks for no note-off matching, so the pairs are linked here, on a copy of the
        // track; without this noteOffObject stays null.
        track.updateMatchedPairs();
        for (const auto* event : track) {
            if (!event->message.isNoteOn())
                continue;
            EXPECT_EQ(event->message.getChannel(), 10);
            EXPECT_EQ(event->message.getNoteNumber(), 39);
            ASSERT_NE(event->noteOffObject, nullptr);
            EXPECT_EQ(event->noteOffObject->message.getTimeStamp() - event->message.getTimeStamp(), 6.0);
        }
    }
}

TEST(MidiExport, PolymetricLanesRepeatEachAtItsOwnLength) {
    korvo::Pattern pattern;
    // Steps 0 and 3 sound at ticks 0 and 72, then again 12 steps later at 288 and 360. The loop
    // stays one bar long instead of running until both lanes start together, so the second pass of
    // this lane is cut off after 4 steps.
    pattern.lane[0] = 0b1001;
    pattern.length[0] = 12;
    pattern.vel[0][0] = 10;
    pattern.vel[0][3] = 40;
    pattern.lane[1] = 0b1;
    pattern.length[1] = 16;
    const auto file = readMidi(exportPattern(pattern));
    EXPECT_EQ(loopEndOf(file, 1), 384);
    EXPECT_EQ(noteOnsOf(*file.getTrack(1)),
              (std::vector<NoteOn>{{0, 36, 10}, {0, 37, 110}, {72, 36, 40}, {288, 36, 10}, {360, 36, 40}}));
}

TEST(MidiExport, AccentsAreWrittenLouderWithinTheMidiRange) {
    struct Case {
        bool accented;
        uint8_t velocity;
        int written;
    };
    // An accent adds 17 and the sum is capped at 127, so 110 and 115 both give 127. A plain 0 is
    // written as 1, since a note-on with velocity 0 means note-off; an accented 0 gives 17 and
    // needs no such lift.
    const Case cases[] = {{false, 100, 100}, {false, 0, 1},    {false, 127, 127}, {true, 0, 17},
                          {true, 100, 117},  {true, 109, 126}, {true, 110, 127},  {true, 115, 127}};
    korvo::Pattern pattern;
    std::vector<NoteOn> expected;
    for (size_t s = 0; s < std::size(cases); ++s) {
        pattern.lane[0] |= uint64_t{1} << s;
        if (cases[s].accented)
            pattern.accent[0] |= uint64_t{1} << s;
        pattern.vel[0][s] = cases[s].velocity;
        expected.push_back({static_cast<int>(s) * 24, 36, cases[s].written});
    }
    EXPECT_EQ(noteOnsOf(*readMidi(exportPattern(pattern)).getTrack(1)), expected);
}

TEST(MidiExport, TempoEventInMicrosecondsPerQuarterNote) {
    // The value is 60,000,000 divided by the tempo, with the tempo held to at most 1000: 2500
    // gives 60000 as 1000 does, not 24000.
    const std::pair<double, int> cases[] = {
        {120.0, 500000},
        {97.5, 615385},
        {60.0, 1000000},
        {1000.0, 60000},
        {2500.0, 60000},
        {4.0, 15000000},
        // Three bytes hold at most 16,777,215 microseconds (about 3.58 BPM):
        // slower tempos are written as the slowest the event can state.
        {3.5, 0xFFFFFF},
        {0.5, 0xFFFFFF},
        {0.0, 0xFFFFFF},
        {std::numeric_limits<double>::quiet_NaN(), 0xFFFFFF},
    };
    for (const auto& [tempo, microseconds] : cases) {
        SCOPED_TRACE(tempo);
        juce::MidiMessageSequence tempos;
        readMidi(exportPattern(korvo::Pattern{}, tempo)).findAllTempoEvents(tempos);
        ASSERT_EQ(tempos.getNumEvents(), 1);
        EXPECT_EQ(std::lround(tempos.getEventPointer(0)->message.getTempoSecondsPerQuarterNote() * 1e6), microseconds);
    }
}

TEST(MidiExport, VoicesWithoutANoteAreLeftOut) {
    korvo::Pattern pattern;
    for (auto& lane : pattern.lane)
        lane = 1;
    // The rule returns numbers on both sides of the MIDI range: -1, 128 and -5 are dropped, while
    // the two ends 0 and 127 are kept. Step 0 is on in every lane, so a voice that slipped through
    // would show up as an extra note.
    const auto bytes = halden::writePatternMidi(korvo::makePatternSnapshot(pattern, 120.0), [](int voice) {
        return voice == 0 ? -1 : voice == 1 ? 128 : voice == 2 ? 0 : voice == 3 ? 127 : -5;
    });
    EXPECT_EQ(noteOnsOf(*readMidi(bytes).getTrack(1)), (std::vector<NoteOn>{{0, 0, 110}, {0, 127, 110}}));
}

} // namespace
} // namespace halden
