#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace halden {

// Arrays and objects nested deeper than this are refused: the framework's
// JSON reader recurses once per level, so a long run of "[" from outside
// would otherwise exhaust the stack.
inline constexpr int kMaxJsonDepth = 64;

// Parses JSON text that came from outside (files, panel messages). Nothing
// when the text is not JSON or nests deeper than kMaxJsonDepth.
std::optional<juce::var> parseJsonText(const juce::String& text);

} // namespace halden
