#include "TextBytes.h"

#include <limits>

namespace halden {

std::optional<juce::String> textFromBytes(const void* data, size_t size) {
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    const auto* text = static_cast<const char*>(data);
    if (size > 0 && !juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size)))
        return std::nullopt;
    return juce::String::fromUTF8(text, static_cast<int>(size));
}

std::optional<juce::String> textFromBytes(const juce::MemoryBlock& bytes) {
    return textFromBytes(bytes.getData(), bytes.getSize());
}

} // namespace halden
