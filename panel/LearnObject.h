#pragma once

#include "KorvoProcessor.h"

#include <juce_core/juce_core.h>

namespace halden {

// The learned controls as the panel reads them, in "getState" and in a tick
// when they changed: {"armed": the target being learned or "", "mappings":
// [{"target", "channel" 1..16, "input", "number"}], and "problem" when the
// mapping saved for new sessions could not be used}. Message thread.
juce::var learnObject(KorvoProcessor& processor);

} // namespace halden
