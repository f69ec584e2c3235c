#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// The kit-name rule: a name that is also safe as a file name. Characters that
// paths or file systems reserve, and control characters, become "-"; leading
// full stops go (no hidden files); at most 40 code points. The result may be
// empty, which callers treat as no name.
juce::String sanitiseKitName(const juce::String& text);

} // namespace halden
