#include "FileReplace.h"

#include "DescriptorOutputStream.h"
#include "TextBytes.h"

#include <optional>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halden {

namespace {

// A name beside the target that no other file has: ".<name>.<random>.part".
juce::File temporaryBeside(const juce::File& target) {
    juce::Random random;
    for (;;) {
        const auto name = "." + target.getFileName() + "." + juce::String::toHexString(random.nextInt64()) + ".part";
        const auto candidate = target.getSiblingFile(name);
        if (!candidate.exists())
            return candidate;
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
    const auto temporary = temporaryBeside(target);
    if (!writeAndSync(temporary, write) ||
        std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0) {
        temporary.deleteFile();
        return false;
    }
    return true;
}

bool replaceFileContent(const juce::File& target, const juce::MemoryBlock& bytes) {
    return replaceFileContent(target, [&bytes](juce::OutputStream& out) {
        return bytes.isEmpty() || out.write(bytes.getData(), bytes.getSize());
    });
}

} // namespace halden
