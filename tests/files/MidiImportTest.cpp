/*
 * Feeds MIDI bytes to readPatternMidi and checks the reply, which holds a message and, on success,
 * the lanes, velocities, length and tempo of a pattern. midiFile builds small files, importFile
 * reads them into a fresh processor, and imported, stepsOf and velocityAt take the reply apart;
 * two tests use the exporter and the csvmidi tool as the source instead. A lane is text with one
 * character per step (0 off, 1 on, 2 accented), and velocities are two hex digits per step. The
 * note_map parameter has to be set before the read, as it decides ties between the two note maps.
 */
#include "MidiFileTestSupport.h"
#include "ProcessorTestSupport.h"

#include <optional>

namespace halden {
namespace {

using halden::test::jsonOf;
using halden::test::makeStandalone;

struct FileNote {
    int tick;
    int note;
    int velocity;
    int channel = 10;
};

// A one-track file as another program might write it: each note-on followed
// by its note-off a tick later.
juce::MemoryBlock midiFile(const std::vector<FileNote>& notes, int endTick, int ticksPerQuarter = 96,
                           std::optional<int> tempoMicroseconds = {}) {
    juce::MidiMessageSequence track;
    if (tempoMicroseconds)
        track.addEvent(juce::MidiMessage::tempoMetaEvent(*tempoMicroseconds));
    for (const auto& n : notes) {
        // The cast picks the overload that takes velocities from 0 to 127; the float one expects 0
        // to 1. A velocity of 0 makes a message that counts as a note-off.
        track.addEvent(
            juce::MidiMessage::noteOn(n.channel, n.note, static_cast<juce::uint8>(n.velocity)).withTimeStamp(n.tick));
        track.addEvent(juce::MidiMessage::noteOff(n.channel, n.note).withTimeStamp(n.tick + 1));
    }
    // addEvent sorts by time stamp, so an endTick before the last note puts this event ahead of
    // that note. Some length cases rely on that.
    track.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(endTick));
    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarter);
    file.addTrack(track);
    juce::MemoryOutputStream out;
    file.writeTo(out, 1);
    return out.getMemoryBlock();
}

// The parts of a successful reply.
struct Imported {
    juce::String lanes[korvo::kLanes];
    juce::String vels[korvo::kLanes];
    int length = 0;
    // Empty when the reply has no bpm member, so that a missing tempo is not mistaken for a value.
    std::optional<double> bpm;
};

// Also checks that the texts have their full size whatever the pattern length: a 16-step result
// still carries 64 steps per lane.
Imported imported(const juce::var& reply) {
    EXPECT_EQ(reply["msg"].toString(), "Imported") << jsonOf(reply);
    Imported result;
    const auto seq = reply["seq"];
    for (int v = 0; v < korvo::kLanes; ++v) {
        result.lanes[v] = seq["lanes"][v].toString();
        result.vels[v] = seq["vels"][v].toString();
        EXPECT_EQ(result.lanes[v].length(), 64);
        EXPECT_EQ(result.vels[v].length(), 128);
    }
    result.length = seq["length"];
    if (seq.hasProperty("bpm"))
        result.bpm = static_cast<double>(seq["bpm"]);
    return result;
}

// Makes a new processor for each file, so no setting carries over between cases. The gm flag is
// only the preference: the file is read with the other map when that one finds more notes.
Imported importFile(const juce::MemoryBlock& bytes, bool gm = false) {
    auto p = makeStandalone();
    halden::test::setPlain(*p, "note_map", gm ? 1.0f : 0.0f);
    return imported(halden::readPatternMidi(*p, bytes));
}

// The steps of a lane text that are not off, as "step:state" pairs.
juce::String stepsOf(const juce::String& lane) {
    juce::StringArray on;
    for (int s = 0; s < lane.length(); ++s)
        if (lane[s] != '0')
            on.add(juce::String(s) + ":" + juce::String::charToString(lane[s]));
    return on.joinIntoString(" ");
}

juce::String velocityAt(const Imported& result, int voice, int step) {
    return result.vels[voice].substring(2 * step, 2 * step + 2);
}

TEST(MidiImport, NotesGoToTheNearestSixteenthEarlierOnHalves) {
    struct Case {
        int ticksPerQuarter;
        int tick;
        int step;
    };
    // A step is a quarter of ticksPerQuarter, kept as a fraction. At 96 it is 24 ticks: 12 is
    // exactly half and stays on step 0, 13 goes to step 1. At 90 it is 22.5: tick 343 is 15.24
    // steps and lands on 15, where a step cut to 22 would give 15.6 and so 16. At 2 it is half a
    // tick, so tick 1 is step 2.
    const Case cases[] = {{96, 0, 0},    {96, 11, 0},   {96, 12, 0},   {96, 13, 1},   {96, 36, 1},
                          {96, 37, 2},   {96, 371, 15}, {480, 180, 1}, {480, 181, 2}, {90, 33, 1},
                          {90, 343, 15}, {1, 0, 0},     {2, 1, 2},     {3, 1, 1},     {96, 1523, 63}};
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.ticksPerQuarter) + " ticks per quarter, tick " + juce::String(c.tick));
        const auto result = importFile(midiFile({{c.tick, 36, 100}}, c.tick, c.ticksPerQuarter));
        EXPECT_EQ(stepsOf(result.lanes[0]), juce::String(c.step) + ":1");
    }
}

TEST(MidiImport, LengthCoversTheNotesAndTheEndOfTrackUpToFourBars) {
    struct Case {
        const char* what;
        std::vector<FileNote> notes;
        int endTick;
        int length;
        const char* bassDrumSteps;
    };
    // Lengths are whole bars of 16 steps. Unlike a note, an end of track halfway between steps
    // counts for the later one: tick 755 is 31.46 steps and leaves one bar, 756 is 31.5 and makes
    // two. A note brings in its own bar even when the track ends earlier, as tick 1523 with the
    // end at 0 shows. Tick 1536 would be step 64, one past the last.
    const Case cases[] = {
        {"one bar", {{0, 36, 100}}, 384, 16, "0:1"},
        {"end of track at the end of bar 2", {{0, 36, 100}}, 768, 32, "0:1"},
        {"end of track just short of half a step before bar 2 ends", {{0, 36, 100}}, 755, 16, "0:1"},
        {"end of track half a step before bar 2 ends", {{0, 36, 100}}, 756, 32, "0:1"},
        {"a note in bar 2", {{384, 36, 100}}, 384, 32, "16:1"},
        {"a note rounding to the last step", {{1523, 36, 100}}, 0, 64, "63:1"},
        {"a note past bar 4 is dropped", {{0, 36, 100}, {1536, 36, 100}}, 1600, 64, "0:1"},
        {"an end of track far away", {{0, 36, 100}}, 100000, 64, "0:1"},
        {"notes of no voice do not count", {{0, 36, 100}, {3000, 100, 100}}, 384, 16, "0:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = importFile(midiFile(c.notes, c.endTick));
        EXPECT_EQ(result.length, c.length);
        EXPECT_EQ(stepsOf(result.lanes[0]), c.bassDrumSteps);
    }
}

TEST(MidiImport, NoteMapWithMoreNotesWinsTheSelectedOneOnATie) {
    struct Case {
        const char* what;
        std::vector<FileNote> notes;
        bool gmSelected;
        std::vector<std::pair<int, const char*>> lanes; // voice, steps
    };
    // Note 38 is voice 2 under Rack 36 and voice 1 under GM, so the lane it lands in shows which
    // map was used. In the last case GM has a voice for all three notes, with 35 and 36 both on
    // voice 0, and so beats the selected map.
    const Case cases[] = {
        {"tie, Rack 36 selected", {{0, 36, 100}, {24, 38, 100}}, false, {{0, "0:1"}, {2, "1:1"}}},
        {"tie, GM selected", {{0, 36, 100}, {24, 38, 100}}, true, {{0, "0:1"}, {1, "1:1"}}},
        {"more under GM, Rack 36 selected",
         {{0, 35, 100}, {24, 36, 100}, {48, 42, 100}},
         false,
         {{0, "0:1 1:1"}, {13, "2:1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = importFile(midiFile(c.notes, 384), c.gmSelected);
        juce::StringArray expected, got;
        for (const auto& [voice, steps] : c.lanes)
            expected.add(juce::String(voice) + " " + steps);
        // Goes through all lanes, so a note that also landed in a wrong lane would make the lists
        // differ.
        for (int v = 0; v < korvo::kLanes; ++v)
            if (result.lanes[v].containsAnyOf("12"))
                got.add(juce::String(v) + " " + stepsOf(result.lanes[v]));
        EXPECT_EQ(got, expected);
    }
}

TEST(MidiImport, AccentsAndTheStrongestNoteOfASlot) {
    struct Case {
        std::vector<int> velocities; // all on one slot, in file order
        const char* state;
        const char* velocity;
    };
    // Velocities above 110 come back as accents with 17 taken off: 127 becomes 110 (6e), 111
    // becomes 94 (5e) and 120 becomes 103 (67). The strongest note is chosen by its velocity in
    // the file, before the subtraction: 111 beats 100 although it is then stored as the lower 94.
    const Case cases[] = {
        {{127}, "2", "6e"},      {{111}, "2", "5e"},      {{110}, "1", "6e"},      {{1}, "1", "01"},
        {{50, 90}, "1", "5a"},   {{90, 50}, "1", "5a"},   {{111, 100}, "2", "5e"}, {{100, 111}, "2", "5e"},
        {{127, 111}, "2", "6e"}, {{111, 127}, "2", "6e"}, {{120, 110}, "2", "67"},
    };
    std::vector<FileNote> notes;
    for (size_t s = 0; s < std::size(cases); ++s)
        for (const int velocity : cases[s].velocities)
            // Channels do not matter.
            notes.push_back({static_cast<int>(s) * 24, 36, velocity, 1 + static_cast<int>(notes.size() % 16)});
    const auto result = importFile(midiFile(notes, 384));
    for (size_t s = 0; s < std::size(cases); ++s) {
        SCOPED_TRACE("slot " + juce::String(static_cast<int>(s)));
        EXPECT_EQ(juce::String::charToString(result.lanes[0][static_cast<int>(s)]), cases[s].state);
        EXPECT_EQ(velocityAt(result, 0, static_cast<int>(s)), cases[s].velocity);
    }
    // Slots without a note keep velocity 110.
    EXPECT_EQ(velocityAt(result, 0, 63), "6e");
    EXPECT_EQ(result.vels[5], juce::String::repeatedString("6e", 64));
}

TEST(MidiImport, RefusesWhatItCannotReadWithOnlyAMessage) {
    const auto valid = midiFile({{0, 36, 100}}, 384);
    juce::MidiFile smpte;
    smpte.setSmpteTimeFormat(25, 40);
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::noteOn(10, 36, juce::uint8{100}));
    smpte.addTrack(track);
    juce::MemoryOutputStream smpteBytes;
    smpte.writeTo(smpteBytes, 1);
    const uint8_t headerWithoutTracks[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 0, 96};

    // 13 bytes are one less than a MIDI header, and dropping the last byte leaves the track
    // shorter than it states. SMPTE time counts parts of a second and zero ticks per quarter note
    // have no length, so neither gives a step size. Notes 20 and 100 belong to no voice under
    // either map, and a note-on of velocity 0 is a note-off, so those files can be read but hold
    // nothing to import.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"Not a MIDI file", juce::MemoryBlock()},
        {"Not a MIDI file", juce::MemoryBlock(valid.getData(), 13)},
        {"Not a MIDI file", juce::MemoryBlock(valid.getData(), valid.getSize() - 1)},
        {"Not a MIDI file", juce::MemoryBlock("This is a text file, not a song.", 32)},
        {"MIDI timing not in beats", smpteBytes.getMemoryBlock()},
        {"MIDI timing not in beats", midiFile({{0, 36, 100}}, 384, 0)},
        {"No Korvo notes in the file", juce::MemoryBlock(headerWithoutTracks, sizeof headerWithoutTracks)},
        {"No Korvo notes in the file", midiFile({{0, 20, 100}, {24, 100, 100}}, 384)},
        {"No Korvo notes in the file", midiFile({{0, 36, 0}}, 384)},
    };
    auto p = makeStandalone();
    for (const auto& [message, bytes] : cases) {
        SCOPED_TRACE(message);
        // Comparing the whole JSON text also shows that a refusal carries no seq member.
        EXPECT_EQ(jsonOf(halden::readPatternMidi(*p, bytes)), "{\"msg\": \"" + juce::String(message) + "\"}");
    }
}

// A play head that reports a tempo for the next block.
struct TempoPlayHead : juce::AudioPlayHead {
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setBpm(98.0);
        return info;
    }
};

TEST(MidiImport, ReplyMembersInOrderWithTheFileTempo) {
    // 600000 microseconds per quarter note are 60 / 0.6 = 100 BPM. The temporary processor lives
    // until the end of this statement, so it outlasts the read.
    const auto reply = halden::readPatternMidi(*makeStandalone(), midiFile({{0, 36, 100}}, 384, 96, 600000));
    const auto json = jsonOf(reply);
    EXPECT_TRUE(json.startsWith("{\"msg\": \"Imported\", \"seq\": {\"lanes\": [\"1000")) << json;
    EXPECT_TRUE(json.endsWith("\"], \"length\": 16, \"bpm\": 100.0}}")) << json;
    EXPECT_LT(json.indexOf("\"lanes\""), json.indexOf("\"vels\""));

    struct Case {
        const char* what;
        juce::MemoryBlock bytes;
        std::optional<double> bpm;
    };
    juce::MidiMessageSequence laterTempo, earlierTempo;
    // The tempo at tick 5 of the second track must win over the one at tick 10 of the first: time
    // decides, not track order. 400000 would give 150 BPM, while 615385 gives about 97.5.
    laterTempo.addEvent(juce::MidiMessage::tempoMetaEvent(400000).withTimeStamp(10));
    laterTempo.addEvent(juce::MidiMessage::noteOn(10, 36, juce::uint8{100}));
    earlierTempo.addEvent(juce::MidiMessage::tempoMetaEvent(615385).withTimeStamp(5));
    juce::MidiFile twoTempos;
    twoTempos.setTicksPerQuarterNote(96);
    twoTempos.addTrack(laterTempo);
    twoTempos.addTrack(earlierTempo);
    juce::MemoryOutputStream twoTemposBytes;
    twoTempos.writeTo(twoTemposBytes, 1);

    // A missing tempo is not replaced by the MIDI default of 120, and a tempo of zero, which has
    // no BPM value, counts as missing.
    const Case cases[] = {
        {"120", midiFile({{0, 36, 100}}, 384, 96, 500000), 120.0},
        {"no tempo event", midiFile({{0, 36, 100}}, 384), std::nullopt},
        {"a tempo of zero", midiFile({{0, 36, 100}}, 384, 96, 0), std::nullopt},
        {"the earliest of several", twoTemposBytes.getMemoryBlock(), 60.0 / 0.615385},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(importFile(c.bytes).bpm, c.bpm);
    }

    // Under a host tempo the file's tempo is left out.
    auto plugin = halden::test::makePlugin();
    TempoPlayHead head;
    plugin->setPlayHead(&head);
    plugin->prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    // The processor takes up the host tempo while it processes a block, so the play head has to be
    // set before this call and hostTempo checked after it.
    plugin->processBlock(buffer, midi);
    ASSERT_EQ(plugin->hostTempo(), 98.0);
    EXPECT_EQ(imported(halden::readPatternMidi(*plugin, midiFile({{0, 36, 100}}, 384, 96, 500000))).bpm, std::nullopt);
    // head was declared after plugin and is destroyed first, so the pointer to it is cleared here.
    plugin->setPlayHead(nullptr);
}

TEST(MidiImport, ExportThenImportKeepsLanesAndVelocities) {
    struct Case {
        bool accented;
        uint8_t velocity;
        const char* state;
        int velocityBack;
    };
    // Plain steps up to 110 and accents from 94 to 109 come back exactly.
    const Case cases[] = {{false, 1, "1", 1},     {false, 110, "1", 110}, {false, 111, "2", 94},
                          {false, 127, "2", 110}, {true, 93, "1", 110},   {true, 94, "2", 94},
                          {true, 109, "2", 109},  {true, 110, "2", 110},  {true, 127, "2", 110}};
    // The cases sit on even steps 0 to 16, so the last one lies in the second bar and lane 0 needs
    // 32 steps. Some differences are lost on the way: an accented 93 is written as 110 and reads
    // as a plain 110, a plain 111 reads as an accent on 94, and an accented 127 is capped when
    // written and returns as 110.
    korvo::Pattern pattern;
    for (size_t s = 0; s < std::size(cases); ++s) {
        pattern.lane[0] |= uint64_t{1} << (2 * s);
        if (cases[s].accented)
            pattern.accent[0] |= uint64_t{1} << (2 * s);
        pattern.vel[0][2 * s] = cases[s].velocity;
    }
    pattern.length[0] = 32;
    // Every other voice on a step of its own, to see each come back to its
    // lane; these 16-step lanes play twice in the 2-bar loop.
    for (size_t v = 1; v < korvo::kLanes; ++v)
        pattern.lane[v] = uint64_t{1} << v;

    for (const bool gm : {false, true}) {
        SCOPED_TRACE(gm ? "GM" : "Rack 36");
        auto p = makeStandalone();
        halden::test::setPlain(*p, "note_map", gm ? 1.0f : 0.0f);
        p->setPattern(pattern);
        const auto before = p->copyPattern();
        // selectedNoteRule gives the writer the map that the reader prefers on a tie, so the
        // voices return to their own lanes in both rounds.
        const auto result = imported(
            halden::readPatternMidi(*p, halden::writePatternMidi(p->patternSnapshot(), halden::selectedNoteRule(*p))));
        EXPECT_EQ(result.length, 32);
        EXPECT_EQ(result.bpm, 120.0);
        for (size_t s = 0; s < std::size(cases); ++s) {
            SCOPED_TRACE("step " + juce::String(static_cast<int>(2 * s)));
            EXPECT_EQ(juce::String::charToString(result.lanes[0][static_cast<int>(2 * s)]), cases[s].state);
            EXPECT_EQ(velocityAt(result, 0, static_cast<int>(2 * s)).getHexValue32(), cases[s].velocityBack);
        }
        for (int v = 1; v < korvo::kLanes; ++v)
            EXPECT_EQ(stepsOf(result.lanes[v]), juce::String(v) + ":1 " + juce::String(v + 16) + ":1") << "voice " << v;

        // The import only reads.
        const auto after = p->copyPattern();
        EXPECT_EQ(after.lane, before.lane);
        EXPECT_EQ(after.vel, before.vel);
        EXPECT_EQ(after.length, before.length);
    }
}

TEST(MidiImport, ReadsAFileWrittenByAnotherProgram) {
    halden::test::ScratchFolder scratch;
    // One track of format 0 at 480 ticks per quarter note, 100 BPM, note-offs
    // written as note-ons of velocity 0. The cowbell's note 56 exists only in
    // GM, so GM has more notes and wins over the selected Rack 36.
    const auto bytes = halden::test::csvmidiBytes(
        scratch, {"0, 0, Header, 0, 1, 480", "1, 0, Start_track", "1, 0, Tempo, 600000", "1, 0, Note_on_c, 9, 36, 127",
                  "1, 0, Note_on_c, 9, 42, 80", "1, 60, Note_on_c, 9, 36, 0", "1, 60, Note_on_c, 9, 42, 0",
                  "1, 240, Note_on_c, 9, 42, 80", "1, 300, Note_on_c, 9, 42, 0", "1, 480, Note_on_c, 0, 38, 100",
                  "1, 540, Note_off_c, 0, 38, 0", "1, 720, Note_on_c, 9, 56, 90", "1, 780, Note_on_c, 9, 56, 0",
                  "1, 1920, End_track", "0, 0, End_of_file"});
    // At 480 ticks per quarter note a step is 120 ticks: 240 is step 2, 480 step 4, 720 step 6,
    // and the end at 1920 closes one bar. Note 38 is on another channel and still counts; its
    // place in lane 1, not 2, shows that GM was used. Velocity 127 returns as an accent on 110
    // (6e).
    const auto result = importFile(bytes);
    EXPECT_EQ(result.length, 16);
    EXPECT_EQ(result.bpm, 100.0);
    EXPECT_EQ(stepsOf(result.lanes[0]), "0:2");
    EXPECT_EQ(velocityAt(result, 0, 0), "6e");
    EXPECT_EQ(stepsOf(result.lanes[1]), "4:1");
    EXPECT_EQ(velocityAt(result, 1, 4), "64");
    EXPECT_EQ(stepsOf(result.lanes[13]), "0:1 2:1");
    EXPECT_EQ(velocityAt(result, 13, 2), "50");
    EXPECT_EQ(stepsOf(result.lanes[12]), "6:1");
}

} // namespace
} // namespace halden
