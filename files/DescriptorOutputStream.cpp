/*
 * Repeats ::write until the buffer is out, as one call may take only part of it; after a failure,
 * later calls return false without touching the descriptor.
 */
#include "DescriptorOutputStream.h"

#include <cerrno>
#include <unistd.h>

namespace halden {

bool DescriptorOutputStream::write(const void* data, size_t bytes) {
    const auto* next = static_cast<const char*>(data);
    while (bytes > 0 && !failed_) {
        const auto done = ::write(descriptor_, next, bytes);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            failed_ = true;
            break;
        }
        next += done;
        bytes -= static_cast<size_t>(done);
        written_ += done;
    }
    return !failed_;
}

} // namespace halden
