#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// Makes a folder and any missing parents, where other threads or processes
// may be making the same parents at the same time (the stem folders of a
// batch rendered side by side share one new parent). The framework reports a
// parent that appeared while it was making it as a failure; each such
// failure means that level now exists, so the folder is tried again while it
// is missing, a few times more than it has missing levels. True when the
// folder is there at the end.
bool makeSharedFolder(const juce::File& folder);

} // namespace halden
