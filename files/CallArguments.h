#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// Arguments of a panel call. A missing argument reads as an empty text or 0.

juce::String textArgument(const juce::Array<juce::var>& args, int index);

// Whole numbers pass as they are; fractions are cut toward zero; numbers
// beyond the int range are limited to it; texts are read as decimal integers;
// anything else (NaN, objects) is 0.
int integerArgument(const juce::Array<juce::var>& args, int index);

// Numbers and numeric texts as they are; anything else is not-a-number.
double numberArgument(const juce::Array<juce::var>& args, int index);

// The value's own truth: a number other than 0, true, or a text that reads
// as such; a missing argument is false.
bool boolArgument(const juce::Array<juce::var>& args, int index);

} // namespace halden
