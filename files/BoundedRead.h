#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// Reads a whole file of at most limit bytes. False, with bytes emptied, when
// the file is missing, unreadable, no regular file (a pipe or a device is
// never waited on) or larger than the limit; the limit also holds for a file
// that grows while it is read.
bool readFileUpTo(const juce::File& file, size_t limit, juce::MemoryBlock& bytes);

} // namespace halden
