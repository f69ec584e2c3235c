/*
 * Turns raw bytes into framework text, but only after isStrictUtf8 has walked every sequence and
 * accepted it; both textFromBytes overloads go through that one check.
 */
#include "TextBytes.h"

#include <limits>

namespace halden {

bool isStrictUtf8(const char* bytes, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = p + size;
    while (p < end) {
        const unsigned lead = *p++;
        if (lead < 0x80)
            continue;
        // The sequence's length and the range of its second byte (RFC 3629).
        int extra = 0;
        // The range of a plain continuation byte; four lead bytes narrow it for the second byte
        // alone. E0 9F BF fails because 9F lies below A0, though it would do as a third byte.
        unsigned low = 0x80, high = 0xBF;
        // C0 and C1 match no branch and are refused, as they could only begin overlong forms of
        // ASCII.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            if (lead == 0xE0)
                low = 0xA0; // overlong below U+0800
            else if (lead == 0xED)
                high = 0x9F; // surrogate halves
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0)
                low = 0x90; // overlong below U+10000
            else if (lead == 0xF4)
                high = 0x8F; // past U+10FFFF
        } else {
            return false;
        }
        // The length is tested first, so *p is never read past the end: a final C3 wants 1 more
        // byte and finds 0.
        if (end - p < extra || *p < low || *p > high)
            return false;
        for (int i = 0; i < extra; ++i, ++p)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

std::optional<juce::String> textFromBytes(const void* data, size_t size) {
    // fromUTF8 takes its length as an int, so a larger size would be spoilt by the cast below.
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    const auto* text = static_cast<const char*>(data);
    if (!isStrictUtf8(text, size))
        return std::nullopt;
    return juce::String::fromUTF8(text, static_cast<int>(size));
}

std::optional<juce::String> textFromBytes(const juce::MemoryBlock& bytes) {
    return textFromBytes(bytes.getData(), bytes.getSize());
}

} // namespace halden
