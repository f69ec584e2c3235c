#pragma once

#include "MidiLearn.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace halden {

// The learned controls kept for new sessions: a header of kind "mapping"
// around the "LEARN" element, "MIDI Learn.xml" in the settings folder.
inline constexpr char kMappingKind[] = "mapping";
inline constexpr char kMappingFileName[] = "MIDI Learn.xml";

// What reading the file gave: the map, or the message that refuses it
// ("Not a Korvo mapping", "Made by a newer Korvo", "Damaged mapping"). A
// missing file is an empty map and no message.
struct ReadMapping {
    std::optional<korvo::MidiLearnMap> map;
    juce::String error;
};
ReadMapping readMappingFile(const juce::File& file);
// The same for the file's bytes.
ReadMapping readMappingBytes(const juce::MemoryBlock& bytes);

// Writes the map whole through a hidden temporary file: "Saved as the
// mapping for new sessions", or the message of a file that cannot be
// written, leaving the old file as it was.
juce::String writeMappingFile(const juce::File& file, const korvo::MidiLearnMap& map);

} // namespace halden
