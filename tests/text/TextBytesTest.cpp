// Bytes from outside become text only when they are strictly UTF-8: the
// framework's text writes past the end of its copy for some malformed forms
// that its own check lets through.
#include "TextBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace halden {
namespace {

TEST(TextBytes, OnlyStrictUtf8BecomesText) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xc3\xa9", true},
        {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xf4\x8f\xbf\xbf", true}, // U+10FFFF
        {"\xc0\xaf", false},        // "/" written long
        {"\xc1\xbf", false},
        {"\xe0\x80\xaf", false},
        {"\xf0\x80\x80\xaf", false},
        {"\xed\xa0\x80", false},     // a surrogate half
        {"\xf4\x90\x80\x80", false}, // past U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\xff", false},
        {"\x80", false},
        {"\xc3", false},
        {"\xe2\x82", false},
        {"\xf0\x9f\x98", false},
        {"\xc3\x41", false},
        {std::string("ok\0\xc3", 4), false}, // checked past a zero byte too
    };
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(halden::isStrictUtf8(bytes.data(), bytes.size()), valid)
            << juce::String::toHexString(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EQ(halden::textFromBytes(bytes.data(), bytes.size()).has_value(), valid);
    }
    // The text ends at a zero byte, as a saved state's envelope ends its text.
    EXPECT_EQ(*halden::textFromBytes("<a/>\0", 5), "<a/>");
}

} // namespace
} // namespace halden
