#include "VersionOrder.h"

namespace halden::update {

namespace {

// A piece's leading digits without leading zeros: "0" and "" both become "".
juce::String numberOf(const juce::String& piece) {
    return piece.initialSectionContainingOnly("0123456789").trimCharactersAtStart("0");
}

// Compares two numbers written as digit runs without leading zeros.
int compareNumbers(const juce::String& a, const juce::String& b) {
    if (a.length() != b.length())
        return a.length() < b.length() ? -1 : 1;
    return a.compare(b);
}

} // namespace

bool isNewerVersion(const juce::String& version, const juce::String& reference) {
    juce::StringArray ours, theirs;
    ours.addTokens(version.trim(), ".", "");
    theirs.addTokens(reference.trim(), ".", "");
    const int pieces = std::max(ours.size(), theirs.size());
    for (int i = 0; i < pieces; ++i) {
        const int order = compareNumbers(numberOf(ours[i]), numberOf(theirs[i]));
        if (order != 0)
            return order > 0;
    }
    return false;
}

} // namespace halden::update
