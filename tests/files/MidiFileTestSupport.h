#pragma once

#include "KorvoProcessor.h"
#include "MidiPatternFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halden::test {

// A fresh folder in the temporary folder, removed with everything in it.
struct ScratchFolder {
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("korvo-midi-test-" + juce::Uuid().toString());
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }
};

// Runs a program to its end; the result is what it printed, or a text beginning
// with "failed" when it could not run or ended with an error.
inline juce::String runTool(const juce::StringArray& commandLine) {
    juce::ChildProcess process;
    if (!process.start(commandLine))
        return "failed to start " + commandLine[0];
    const auto output = process.readAllProcessOutput();
    if (!process.waitForProcessToFinish(10000))
        return "failed: " + commandLine[0] + " did not finish";
    if (process.getExitCode() != 0)
        return "failed: " + commandLine[0] + " exited with " + juce::String(process.getExitCode()) + ": " + output;
    return output;
}

// The lines another program (midicsv) reads out of the bytes.
inline juce::StringArray midicsvLines(const ScratchFolder& scratch, const juce::MemoryBlock& bytes) {
    const auto file = scratch.file("export.mid");
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return juce::StringArray::fromLines(runTool({"midicsv", file.getFullPathName()}).trimEnd());
}

// The bytes another program (csvmidi) writes for the CSV lines.
inline juce::MemoryBlock csvmidiBytes(const ScratchFolder& scratch, const juce::StringArray& lines) {
    const auto csv = scratch.file("import.csv");
    const auto mid = scratch.file("import.mid");
    csv.replaceWithText(lines.joinIntoString("\n") + "\n");
    const auto result = runTool({"csvmidi", csv.getFullPathName(), mid.getFullPathName()});
    EXPECT_FALSE(result.startsWith("failed")) << result;
    juce::MemoryBlock bytes;
    mid.loadFileAsData(bytes);
    return bytes;
}

inline juce::MidiFile readMidi(const juce::MemoryBlock& bytes, int* format = nullptr) {
    juce::MidiFile file;
    juce::MemoryInputStream in(bytes, false);
    EXPECT_TRUE(file.readFrom(in, false, format));
    return file;
}

// A note-on as the tests compare it.
struct NoteOn {
    int tick;
    int note;
    int velocity;
    bool operator==(const NoteOn&) const = default;
};

inline void PrintTo(const NoteOn& n, std::ostream* os) {
    *os << "{" << n.tick << ", " << n.note << ", " << n.velocity << "}";
}

inline std::vector<NoteOn> noteOnsOf(const juce::MidiMessageSequence& track) {
    std::vector<NoteOn> notes;
    for (const auto* event : track)
        if (event->message.isNoteOn())
            notes.push_back({juce::roundToInt(event->message.getTimeStamp()), event->message.getNoteNumber(),
                             event->message.getVelocity()});
    return notes;
}

inline juce::String jsonOf(const juce::var& value) { return juce::JSON::toString(value, true); }

} // namespace halden::test
