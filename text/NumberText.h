#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// The number a text holds, for attribute values in the program's XML files:
// the whole text, white space around it aside, must be one decimal number
// (with optional fraction and exponent). Anything else, the empty text
// included, gives not-a-number.
double readNumber(const juce::String& text);

// A number as written into the program's XML files: an integer without
// decimal point when the value is whole, otherwise the shortest decimal text
// that reads back as the same value.
juce::String numberText(double value);

// A kit value as kit files and the saved kit identity write it: a whole
// value as a decimal integer, any other with exactly three decimals.
juce::String kitNumberText(float value);

} // namespace halden
