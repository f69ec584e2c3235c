#include "JsonText.h"

namespace halden {

namespace {

// The deepest nesting of arrays and objects, brackets inside strings aside.
// Stops counting once past the limit.
int nestingDepth(const juce::String& text) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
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
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > kMaxJsonDepth)
                break;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}

} // namespace

std::optional<juce::var> parseJsonText(const juce::String& text) {
    if (nestingDepth(text) > kMaxJsonDepth)
        return std::nullopt;
    juce::var result;
    if (juce::JSON::parse(text, result).failed())
        return std::nullopt;
    return result;
}

} // namespace halden
