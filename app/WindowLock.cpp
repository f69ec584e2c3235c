/*
 * Holds an exclusive flock on a file for as long as this object lives, so that a second program
 * can tell that the first is running.
 */
#include "WindowLock.h"

#include "ProductIdentity.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace halden {

WindowLock::WindowLock(juce::File file) : file_(std::move(file)) {}

WindowLock::~WindowLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

juce::File WindowLock::defaultFile() {
    return juce::File("~").getChildFile(kSettingsFolder).getChildFile("window.lock");
}

bool WindowLock::acquire() {
    if (fd_ >= 0)
        return true;
    file_.getParentDirectory().createDirectory();
    // Close-on-exec: the view helper must not keep the lock after the program.
    const int fd = ::open(file_.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a lock file the program still opens; only a lock held elsewhere refuses it.
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may change errno.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    // Kept open, since closing the descriptor releases the lock.
    fd_ = fd;
    return true;
}

} // namespace halden
