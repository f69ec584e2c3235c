#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace halden {

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogate
// halves, nothing past U+10FFFF, no sequence cut short.
// The framework's own check lets some of these through, and its text then
// reads or writes past the end of its copy.
bool isStrictUtf8(const char* bytes, size_t size);

// The text of file bytes, read as UTF-8. Nothing when the bytes are not
// strictly valid UTF-8 (above): the framework's text and XML readers assume
// valid text and may read past the end of a malformed one. The text ends at
// a zero byte, as the framework's does.
std::optional<juce::String> textFromBytes(const void* data, size_t size);
std::optional<juce::String> textFromBytes(const juce::MemoryBlock& bytes);

} // namespace halden
