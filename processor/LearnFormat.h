#pragma once

#include "MidiLearn.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace halden {

// The learned controls as a "LEARN" element: one "MAP" child per mapping, in
// the map's order, with exactly the attributes "target" (its name),
// "channel" (1 to 16), "input" ("cc", "cc14", "rel2", "rel64" or "note")
// and "number" (0 to 127).
juce::ValueTree learnTree(const korvo::MidiLearnMap& map);

// The map a "LEARN" element holds: nothing when any child or attribute is
// not one the map could have written, when two mappings share a source or a
// target, or when there are more than the map holds.
std::optional<korvo::MidiLearnMap> readLearnTree(const juce::ValueTree& tree);

} // namespace halden
