#include "FileReplace.h"

#include <cstdio>
#include <fcntl.h>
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

} // namespace

bool replaceFileContent(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write) {
    if (target == juce::File() || target.isDirectory() || !target.getParentDirectory().isDirectory())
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
