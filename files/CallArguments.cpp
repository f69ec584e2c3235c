/*
 * Turns the loosely typed values of a panel call into text, int, double or bool, testing the index
 * first and then the type the value holds.
 */
#include "CallArguments.h"

#include "LimitedNumbers.h"

#include <limits>

namespace halden {

juce::String textArgument(const juce::Array<juce::var>& args, int index) {
    return juce::isPositiveAndBelow(index, args.size()) ? args[index].toString() : juce::String();
}

int integerArgument(const juce::Array<juce::var>& args, int index) {
    if (!juce::isPositiveAndBelow(index, args.size()))
        return 0;
    const auto& v = args.getReference(index);
    if (v.isInt() || v.isBool())
        return static_cast<int>(v);
    // A 64-bit value goes through double too, so 5000000000 reaches limitedToInt whole instead of
    // being wrapped by a cast to int.
    if (v.isInt64() || v.isDouble())
        return limitedToInt(static_cast<double>(v));
    if (v.isString())
        return limitedToInt(static_cast<double>(v.toString().trim().getLargeIntValue()));
    return 0;
}

double numberArgument(const juce::Array<juce::var>& args, int index) {
    if (!juce::isPositiveAndBelow(index, args.size()))
        return 0.0;
    const auto& v = args.getReference(index);
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        return static_cast<double>(v);
    if (v.isString()) {
        const auto text = v.toString().trim();
        // Without this test a text such as "abc" would come back from getDoubleValue as 0 and not
        // fall through to NaN.
        if (text.containsOnly("0123456789+-.eE") && text.isNotEmpty())
            return text.getDoubleValue();
    }
    return std::numeric_limits<double>::quiet_NaN();
}

bool boolArgument(const juce::Array<juce::var>& args, int index) {
    return juce::isPositiveAndBelow(index, args.size()) && static_cast<bool>(args.getReference(index));
}

} // namespace halden
