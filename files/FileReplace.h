#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace halden {

// Replaces the target file's content so that it is never seen half-written:
// write() fills a hidden temporary file beside the target, which is then
// flushed to the disk and renamed over the target in one step. When write()
// returns false or anything fails, the temporary file is removed and the
// target keeps whatever it held before. True when the target was replaced.
// A symbolic link is followed and the file it names is replaced. A target
// that exists and is no regular file (a device, a pipe) is written into
// directly instead, and any failed write reports failure. After a
// replacement, the temporary files that killed saves left in the folder are
// removed once they are a minute old and no running save holds them.
bool replaceFileContent(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write);

// The same with the whole content at hand.
bool replaceFileContent(const juce::File& target, const juce::MemoryBlock& bytes);

} // namespace halden
