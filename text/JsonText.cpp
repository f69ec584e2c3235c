#include "JsonText.h"

namespace halden {

namespace {

// Whether the framework's reader can take the text: arrays and objects nest
// at most kMaxJsonDepth deep, and no number has more than
// kMaxJsonIntegerDigits digits before its fraction or exponent (what is in
// strings aside).
bool fitsTheReader(const juce::String& text) {
    int depth = 0, digits = 0;
    bool inString = false, escaped = false, inNumber = false, integerPart = false;
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const auto c = p.getAndAdvance();
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        if (inNumber) {
            if (digit) {
                if (integerPart && ++digits > kMaxJsonIntegerDigits)
                    return false;
                continue;
            }
            if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
                integerPart = false;
                continue;
            }
            inNumber = false;
        }
        if (digit || c == '-') {
            inNumber = integerPart = true;
            digits = digit ? 1 : 0;
        } else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                return false;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

} // namespace

std::optional<juce::var> parseJsonText(const juce::String& text) {
    if (!fitsTheReader(text))
        return std::nullopt;
    juce::var result;
    if (juce::JSON::parse(text, result).failed())
        return std::nullopt;
    return result;
}

} // namespace halden
