#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace halden {

// The text of file bytes, read as UTF-8. Nothing when the bytes are not valid
// UTF-8: the framework's text and XML readers assume valid text and may read
// past the end of a malformed one.
std::optional<juce::String> textFromBytes(const void* data, size_t size);
std::optional<juce::String> textFromBytes(const juce::MemoryBlock& bytes);

} // namespace halden
