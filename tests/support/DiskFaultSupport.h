#pragma once

#include "FileTestSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halden::test {

// A folder on a small disk of its own, for faults on disk with real files: a
// tmpfs the test mounts, which it can fill to the last byte or turn
// read-only. Mounting needs root (continuous integration runs as root on a
// machine of its own); without it the folder is a plain one that only a
// user other than root can make read-only, and reason() says why a fault
// cannot be made.
class FaultyDisk {
  public:
    explicit FaultyDisk(const char* size = "4m") : mountPoint_(temp_.file("disk")) {
        mountPoint_.createDirectory();
        const auto options = juce::String("size=") + size + ",mode=0755";
        if (::mount("tmpfs", path(), "tmpfs", MS_NOSUID | MS_NODEV, options.toRawUTF8()) == 0)
            mounted_ = true;
        else
            reason_ = "cannot mount a small tmpfs here (" + juce::String(std::strerror(errno)) +
                      "): a full disk, and a read-only folder for root, need the mount";
    }
    ~FaultyDisk() {
        if (mounted_)
            ::umount2(path(), MNT_DETACH);
        else
            ::chmod(path(), 0755);
    }

    const juce::String& reason() const { return reason_; }
    const juce::File& folder() const { return mountPoint_; }
    juce::File file(const juce::String& name) const { return mountPoint_.getChildFile(name); }

    // Writes a filler file until not one more byte fits.
    bool fill() const {
        if (!mounted_)
            return false;
        const int fd = ::open(file("filler").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        static const char chunk[65536] = {};
        for (size_t size = sizeof(chunk); size > 0; size /= 2)
            while (::write(fd, chunk, size) == static_cast<ssize_t>(size)) {
            }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

    // A read-only mount; without one, the folder's permissions, which
    // hold for every user but root.
    bool makeReadOnly() const {
        if (mounted_)
            return ::mount(nullptr, path(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        return ::geteuid() != 0 && ::chmod(path(), 0555) == 0;
    }

    // Every entry, hidden ones included, sorted.
    juce::StringArray names() const {
        juce::StringArray result;
        for (const auto& entry : mountPoint_.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
            result.add(entry.getFileName());
        result.sort(false);
        return result;
    }

  private:
    const char* path() const { return mountPoint_.getFullPathName().toRawUTF8(); }

    TemporaryFolder temp_;
    juce::File mountPoint_;
    bool mounted_ = false;
    juce::String reason_;
};

inline juce::MemoryBlock bytesIn(const juce::File& file) {
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

} // namespace halden::test
