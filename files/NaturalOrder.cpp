/*
 * Orders names by walking two strings side by side, taking digit runs as whole numbers and other
 * characters one at a time in lower case. The first difference decides, and a plain comparison
 * settles what is left equal.
 */
#include "NaturalOrder.h"

#include <algorithm>

namespace halden {

namespace {

bool isDigit(juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// Compares the runs of digits starting at a and b by value, and moves both past them.
int compareDigitRuns(juce::String::CharPointerType& a, juce::String::CharPointerType& b) {
    // The last zero stays, so a run of zeros still counts as one digit.
    while (*a == '0' && isDigit(a[1]))
        ++a;
    while (*b == '0' && isDigit(b[1]))
        ++b;
    int firstDifference = 0, lengthA = 0, lengthB = 0;
    for (; isDigit(*a) && isDigit(*b); ++a, ++b, ++lengthA, ++lengthB)
        if (firstDifference == 0 && *a != *b)
            firstDifference = *a < *b ? -1 : 1;
    for (; isDigit(*a); ++a)
        ++lengthA;
    for (; isDigit(*b); ++b)
        ++lengthB;
    // Without leading zeros the longer run is the larger number, so 10 beats 9; at equal length
    // the first differing digit decides. Nothing is converted to an integer, so long runs cannot
    // overflow.
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    return firstDifference;
}

int compareIgnoringCase(const juce::String& a, const juce::String& b) {
    auto pa = a.getCharPointer();
    auto pb = b.getCharPointer();
    for (;;) {
        if (isDigit(*pa) && isDigit(*pb)) {
            if (const int order = compareDigitRuns(pa, pb); order != 0)
                return order;
            continue;
        }
        const auto ca = juce::CharacterFunctions::toLowerCase(pa.getAndAdvance());
        const auto cb = juce::CharacterFunctions::toLowerCase(pb.getAndAdvance());
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

} // namespace

int compareNatural(const juce::String& a, const juce::String& b) {
    if (const int order = compareIgnoringCase(a, b); order != 0)
        return order;
    return a.compare(b);
}

void sortNatural(juce::StringArray& names) {
    std::sort(names.begin(), names.end(),
              [](const juce::String& a, const juce::String& b) { return compareNatural(a, b) < 0; });
}

} // namespace halden
