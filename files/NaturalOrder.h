#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// Natural order of names as people read them: letters compared ignoring
// case, runs of digits compared by their numeric value, so "Kit 9" comes
// before "Kit 10". Names that only differ in case or leading zeros fall back
// to a plain comparison, so the order never depends on where a name started.
int compareNatural(const juce::String& a, const juce::String& b);

void sortNatural(juce::StringArray& names);

} // namespace halden
