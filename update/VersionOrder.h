#pragma once

#include <juce_core/juce_core.h>

namespace halden::update {

// Whether version is newer than reference: both trimmed and split at every
// ".", the pieces compared pairwise from the first as whole numbers (a
// missing piece, or one without leading digits, counts as 0); the first
// unequal pair decides. Numbers of any length compare correctly.
bool isNewerVersion(const juce::String& version, const juce::String& reference);

} // namespace halden::update
