#include "FileReplace.h"

#include "DescriptorOutputStream.h"
#include "TextBytes.h"

#include <optional>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halden {

namespace {

// A temporary file left this long by a save that no longer runs is removed.
constexpr std::time_t kStaleSeconds = 60;

// A temporary file made beside the target under a name no other file has,
// ".<name>.<random>.part", and held under a shared lock for as long as this
// save runs: a file whose lock can be taken belongs to no running save.
class Temporary {
  public:
    explicit Temporary(const juce::File& target) {
        juce::Random random;
        for (int tries = 0; tries < 100 && descriptor_ < 0; ++tries) {
            file_ = target.getSiblingFile("." + target.getFileName() + "." +
                                          juce::String::toHexString(random.nextInt64()) + ".part");
            descriptor_ = ::open(file_.getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (descriptor_ < 0 && errno != EEXIST)
                break;
        }
        if (descriptor_ >= 0 && ::flock(descriptor_, LOCK_SH) != 0) {
            removeFile();
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }
    ~Temporary() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    bool made() const { return descriptor_ >= 0; }
    const juce::File& file() const { return file_; }
    void removeFile() const { ::unlink(file_.getFullPathName().toRawUTF8()); }

  private:
    juce::File file_;
    int descriptor_ = -1;
};

// Whether a name is one Temporary gives: "." + a name + "." + 1 to 16
// lower-case hexadecimal digits + ".part".
bool isTemporaryName(const juce::String& name) {
    if (!name.startsWithChar('.') || !name.endsWith(".part"))
        return false;
    const auto stem = name.dropLastCharacters(5);
    const int dot = stem.lastIndexOfChar('.');
    const auto digits = stem.substring(dot + 1);
    return dot > 1 && digits.isNotEmpty() && digits.length() <= 16 && digits.containsOnly("0123456789abcdef");
}

// Removes the temporary files in a folder that a save killed on the way
// left: older than kStaleSeconds and locked by no running save, of this
// program or another.
void removeStaleTemporaries(const juce::File& folder) {
    const std::time_t now = std::time(nullptr);
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, ".*.part", juce::File::findFiles)) {
        const auto file = entry.getFile();
        if (!isTemporaryName(file.getFileName()))
            continue;
        const auto path = file.getFullPathName();
        struct stat status {};
        if (::lstat(path.toRawUTF8(), &status) != 0 || !S_ISREG(status.st_mode) ||
            now - status.st_mtime < kStaleSeconds)
            continue;
        const int descriptor = ::open(path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.toRawUTF8());
        ::close(descriptor);
    }
}

// Makes the written bytes durable before the rename makes them visible.
bool syncToDisk(const juce::File& file) {
    const int descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    return ::close(descriptor) == 0 && synced;
}

bool writeAndSync(const juce::File& temporary, const std::function<bool(juce::OutputStream&)>& write) {
    {
        juce::FileOutputStream out(temporary);
        if (!out.openedOk() || !write(out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return syncToDisk(temporary);
}

// A device or a pipe is written into where it is: replacing it would put a
// plain file in place of the node.
bool writeInPlace(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write) {
    const int descriptor = ::open(target.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    DescriptorOutputStream out(descriptor);
    const bool written = write(out) && !out.failed();
    return ::close(descriptor) == 0 && written;
}

// The file a chain of symbolic links ends at (the path itself when it is
// no link); a link's target may not exist yet. Nothing for a loop or for a
// link whose target is not valid UTF-8.
std::optional<juce::File> followLinks(juce::File path) {
    for (int hops = 0; hops < 40; ++hops) {
        char buffer[PATH_MAX];
        const auto n = ::readlink(path.getFullPathName().toRawUTF8(), buffer, sizeof(buffer) - 1);
        if (n < 0)
            return errno == EINVAL || errno == ENOENT ? std::optional<juce::File>(path) : std::nullopt;
        // A path the framework's text cannot hold would name another file.
        if (!isStrictUtf8(buffer, static_cast<size_t>(n)))
            return std::nullopt;
        const auto link = juce::String::fromUTF8(buffer, static_cast<int>(n));
        path = juce::File::isAbsolutePath(link) ? juce::File(link) : path.getParentDirectory().getChildFile(link);
    }
    return std::nullopt;
}

} // namespace

bool replaceFileContent(const juce::File& requested, const std::function<bool(juce::OutputStream&)>& write) {
    if (requested == juce::File())
        return false;
    // A link is followed, and its target replaced: the link stays.
    const auto followed = followLinks(requested);
    if (!followed)
        return false;
    const auto& target = *followed;
    struct stat status {};
    if (::stat(target.getFullPathName().toRawUTF8(), &status) == 0 && !S_ISREG(status.st_mode))
        return !S_ISDIR(status.st_mode) && writeInPlace(target, write);
    if (!target.getParentDirectory().isDirectory())
        return false;
    const Temporary temporary(target);
    if (!temporary.made())
        return false;
    if (!writeAndSync(temporary.file(), write) ||
        std::rename(temporary.file().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0) {
        temporary.removeFile();
        return false;
    }
    removeStaleTemporaries(target.getParentDirectory());
    return true;
}

bool replaceFileContent(const juce::File& target, const juce::MemoryBlock& bytes) {
    return replaceFileContent(target, [&bytes](juce::OutputStream& out) {
        return bytes.isEmpty() || out.write(bytes.getData(), bytes.getSize());
    });
}

} // namespace halden
