#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace halden {

// Arrays and objects nested deeper than this are refused: the framework's
// JSON reader recurses once per level, so a long run of "[" from outside
// would otherwise exhaust the stack.
inline constexpr int kMaxJsonDepth = 64;

// The framework's JSON reader gathers the digits of a number before its
// fraction or exponent in a 64-bit integer, which more digits than this
// overflow: 18446744073709551736 would come out as 120.
inline constexpr int kMaxJsonIntegerDigits = 18;
// It gathers the digits of an exponent in an int, which more significant
// digits than this overflow: 1e4294967297 would come out as 10.
inline constexpr int kMaxJsonExponentDigits = 9;

// Parses JSON text that came from outside (files, panel messages). Nothing
// when the text is not JSON, nests deeper than kMaxJsonDepth, has a number
// with more digits than the reader can gather (kMaxJsonIntegerDigits before
// its fraction or exponent, kMaxJsonExponentDigits in its exponent) or a
// minus that no digit follows.
std::optional<juce::var> parseJsonText(const juce::String& text);

} // namespace halden
