#pragma once

#include "EditorHost.h"
#include "PatternSnapshot.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace halden {

// The note a voice plays in an exported file; a result outside 0..127 leaves
// the voice out.
using NoteForVoice = std::function<int(int voice)>;

// The note of each voice under the note map the host has selected now. The
// rule refers to the host: use it while the host lives.
NoteForVoice selectedNoteRule(const EditorHost& host);

// The pattern as a standard MIDI file, format 1 at 96 ticks per quarter note:
// a tempo track (name, tempo, 4/4) and a drum track whose notes are on channel
// 10, each 6 ticks long. The file is one loop long: the longest lane that has
// a step on, in whole 4/4 bars from 1 to 16. Shorter lanes repeat from their
// first step within it, each at its own length and rate. The notes are those
// the sequencer plays from its start with no fill: each step's chance and
// loop condition decided for each loop of its lane as the sequencer decides
// them (steps for fills only never play), its move in time and its repeats.
// Hits of a lane that meet on one tick are one note, the loudest; a note
// ends early where the same lane's next note starts.
juce::MemoryBlock writePatternMidi(const korvo::PatternSnapshot& snapshot, const NoteForVoice& noteFor);

// The song in the same form: each entry's pattern for its repeats, one
// entry after the other, each loop as long as the pattern's longest lane
// (as the sequencer plays a song), the loop conditions counting from each
// entry's start and "first" holding in the song's first loop only. Nothing
// for a song of no entries.
juce::MemoryBlock writeSongMidi(const std::vector<korvo::SongPart>& parts, const NoteForVoice& noteFor);

// What the program exports and drags: the song in song mode, else the pattern.
struct ExportedMidi {
    juce::MemoryBlock bytes;
    bool song = false;
};
ExportedMidi exportedMidi(const EditorHost& host);

// Turns the note-ons of a MIDI file into lane data for the panel, reading
// every track at sixteenth-note steps. The reply is {"msg": "Imported", "seq":
// {"lanes", "vels", "length", and "bpm" when the file has a tempo and the host
// gives none}}, or only "msg" with the reason the file was refused. Changes
// nothing in the processor.
juce::var readPatternMidi(const EditorHost& host, const juce::MemoryBlock& bytes);

} // namespace halden
