#include "BoundedRead.h"

namespace halden {

bool readFileUpTo(const juce::File& file, size_t limit, juce::MemoryBlock& bytes) {
    bytes.reset();
    if (!file.existsAsFile() || file.getSize() > static_cast<juce::int64>(limit))
        return false;
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    juce::int64 copied = 0;
    {
        // One byte past the limit tells a file that grew meanwhile.
        juce::MemoryOutputStream out(bytes, false);
        copied = out.writeFromInputStream(in, static_cast<juce::int64>(limit) + 1);
    }
    if (in.getStatus().failed() || copied < 0 || copied > static_cast<juce::int64>(limit)) {
        bytes.reset();
        return false;
    }
    return true;
}

} // namespace halden
