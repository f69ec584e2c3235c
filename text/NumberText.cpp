#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace halden {

double readNumber(const juce::String& text) {
    const auto trimmed = text.trim();
    const char* begin = trimmed.toRawUTF8();
    const char* end = begin + trimmed.getNumBytesAsUTF8();
    double value = 0.0;
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (begin == end || error != std::errc() || rest != end)
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

juce::String numberText(double value) {
    if (value == 0.0)
        value = 0.0; // no "-0"
    char buffer[400];
    const auto result = value == std::round(value)
                            ? std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 0)
                            : std::to_chars(buffer, buffer + sizeof(buffer), value);
    return juce::String(buffer, static_cast<size_t>(result.ptr - buffer));
}

// A whole value as a decimal integer, any other with exactly three decimals.
// JSON has no form for infinities and NaN: they are written as null, which
// the reader skips.
juce::String kitNumberText(float value) {
    if (!std::isfinite(value))
        return "null";
    if (value == 0.0f)
        return "0"; // no "-0"
    const int decimals = value == std::floor(value) ? 0 : 3;
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::fixed, decimals);
    return juce::String(buffer, static_cast<size_t>(result.ptr - buffer));
}

} // namespace halden
