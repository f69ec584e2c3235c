#include "BoundedRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halden {

bool readFileUpTo(const juce::File& file, size_t limit, juce::MemoryBlock& bytes) {
    bytes.reset();
    // Opened without waiting: a named pipe or a device where a file was
    // expected must not stall the caller. Only a regular file is read.
    const int descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    bool ok = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
              static_cast<juce::uint64>(status.st_size) <= static_cast<juce::uint64>(limit);
    size_t copied = 0;
    if (ok) {
        // One byte past the limit tells a file that grew meanwhile.
        bytes.setSize(static_cast<size_t>(status.st_size) + 1);
        while (copied <= limit) {
            if (copied == bytes.getSize())
                bytes.setSize(std::min(bytes.getSize() * 2, limit + 1));
            const auto n = ::read(descriptor, static_cast<char*>(bytes.getData()) + copied, bytes.getSize() - copied);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            copied += static_cast<size_t>(n);
        }
    }
    ::close(descriptor);
    if (!ok || copied > limit) {
        bytes.reset();
        return false;
    }
    bytes.setSize(copied);
    return true;
}

} // namespace halden
