#pragma once

#include "Pattern.h"
#include "PatternStore.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace halden {

// The "SEQUENCER" element of the saved state: the settings all patterns
// share and the selected pattern's lanes, as attributes; with a bank that
// holds more than one pattern, the "PATTERNS" element of the others and the
// "SONG" element.
juce::ValueTree sequencerTree(const korvo::Pattern& pattern, const korvo::PatternBank& bank);
juce::ValueTree patternsTree(const korvo::PatternBank& bank);
juce::ValueTree songTree(const korvo::Song& song);

// One pattern's lanes as the attributes of tree, as the bank's patterns and
// the panel's copies of them are written; and read back by the rules of the
// newest version. Nothing when any attribute breaks its rule.
void writeLanes(juce::ValueTree& tree, const korvo::PatternLanes& lanes);
std::optional<korvo::PatternLanes> readLanes(const juce::ValueTree& tree);

// The pattern and bank a "SEQUENCER" element of a state of this version
// holds, with the "PATTERNS" and "SONG" elements of tree (version 6 on; older
// versions have one pattern, the first, and no song). Nothing when any rule
// is broken.
struct LoadedSequencer {
    korvo::Pattern pattern;
    korvo::PatternBank bank;
};
std::optional<LoadedSequencer> readSequencer(const juce::ValueTree& state, int version);

// Whether text can name a pattern: up to 24 characters, none of them
// control characters, as a saved state can hold it.
bool isPatternName(const juce::String& text);

} // namespace halden
