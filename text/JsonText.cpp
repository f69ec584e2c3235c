#include "JsonText.h"

namespace halden {

namespace {

// Where the scan is within a number.
enum class NumberPart { none, integer, fraction, exponent };

// Whether the framework's reader can take the text: arrays and objects nest
// at most kMaxJsonDepth deep, and no number has more than
// kMaxJsonIntegerDigits digits before its fraction or exponent or more than
// kMaxJsonExponentDigits significant digits in its exponent (what is in
// strings aside).
bool fitsTheReader(const juce::String& text) {
    int depth = 0, digits = 0;
    bool inString = false, escaped = false;
    auto part = NumberPart::none;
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
        if (part != NumberPart::none) {
            if (digit) {
                // Leading zeros of the exponent are skipped by the reader.
                if (part == NumberPart::integer && ++digits > kMaxJsonIntegerDigits)
                    return false;
                if (part == NumberPart::exponent && (digits > 0 || c != '0') && ++digits > kMaxJsonExponentDigits)
                    return false;
                continue;
            }
            if (c == '.' && part == NumberPart::integer) {
                part = NumberPart::fraction;
                continue;
            }
            if ((c == 'e' || c == 'E') && part != NumberPart::exponent) {
                part = NumberPart::exponent;
                digits = 0;
                continue;
            }
            if (c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')
                continue; // the reader's to judge
            part = NumberPart::none;
        }
        if (c == '-') {
            // The reader takes whatever follows a minus and its whitespace as
            // the first digit, a quote too, and then the digits after it:
            // a minus must come before a digit, as in JSON.
            auto next = p;
            while (juce::CharacterFunctions::isWhitespace(*next))
                ++next;
            if (!(*next >= '0' && *next <= '9'))
                return false;
        }
        if (digit || c == '-') {
            part = NumberPart::integer;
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
