#pragma once

#include "Pattern.h"
#include "Song.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace halden {

// A pattern's lanes as the panel copies them: an object of text values,
// the attributes a saved state gives a pattern.
juce::var patternData(const korvo::PatternLanes& lanes);

// Lanes from such an object: every value text, every name one a pattern's
// attributes can have, every value by its load rule. Nothing otherwise.
std::optional<korvo::PatternLanes> parsePatternData(juce::var data);

// A song's entries from an array of up to 64 [pattern, repeats] pairs,
// pattern 0-15 and repeats 1-16; on and loop are left as given.
std::optional<korvo::Song> parseSongEntries(const juce::var& entries, korvo::Song song);

} // namespace halden
