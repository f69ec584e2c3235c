#include "KitName.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

TEST(KitName, SanitiseKitName) {
    const juce::String letters45 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ";
    const juce::String accents41 = juce::String::repeatedString(utf8("\xc3\xa9"), 41); // é
    const std::pair<juce::String, juce::String> cases[] = {
        {"  ..My:Kit  ", "My-Kit"},
        {letters45, letters45.substring(0, 40)},
        {"Big\tRoom", "Big-Room"},
        {" . .. . ", ""},
        {"", ""},
        {"a\\b/c:d*e?f\"g<h>i|j", "a-b-c-d-e-f-g-h-i-j"},
        {juce::String("Del") + juce::juce_wchar(127) + "ete", "Del-ete"},
        {juce::String("Line") + juce::juce_wchar(1) + "Feed", "Line-Feed"},
        // White space at the ends goes before control characters would be replaced.
        {"\n\tKick\r\n", "Kick"},
        {".hidden", "hidden"},
        {". . .x", "x"},
        {"Kit.", "Kit."},
        {"Mid.Kit", "Mid.Kit"},
        // Cut at 40 code points, then white space at the end goes.
        {juce::String::repeatedString("a", 39) + " bcd", juce::String::repeatedString("a", 39)},
        // Counted in code points, not bytes.
        {accents41, accents41.substring(0, 40)},
        {utf8("Caf\xc3\xa9 \xe2\x9c\x93"), utf8("Caf\xc3\xa9 \xe2\x9c\x93")},
        // Characters no XML may hold: the name goes into saved states.
        {juce::String("No") + juce::juce_wchar(0xFFFE) + juce::juce_wchar(0xFFFF) + "n", "No--n"},
        {juce::String("Half") + juce::juce_wchar(0xD800) + "Pair", "Half-Pair"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(halden::sanitiseKitName(input), expected) << input.quoted();
    EXPECT_EQ(halden::sanitiseKitName(accents41).length(), 40);
}

} // namespace
} // namespace halden
