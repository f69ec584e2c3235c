// JSON from outside: what the framework's reader cannot take safely is
// refused before it reads it.
#include "JsonText.h"
#include "PanelMessage.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

TEST(JsonText, NumbersTooLongForTheReaderAreRefusedAndOthersRead) {
    const juce::String nineteen = "1234567890123456789";
    const std::pair<juce::String, bool> cases[] = {
        {"[123456789012345678]", true},
        {"[-123456789012345678]", true},
        {"[" + nineteen + "]", false},
        {"[-" + nineteen + "]", false},
        // 2^64 + 97, which the reader's integer would wrap round to 97.
        {R"({"bpm": 18446744073709551713})", false},
        // The integer part is gathered before the fraction or exponent is seen.
        {"[" + nineteen + ".5]", false},
        {"[" + nineteen + "e2]", false},
        {"[0.12345678901234567890123]", true},
        {"[1e-300, 2E+300, -0.0]", true},
        // The exponent is gathered in an int: 2^32 + 1 would wrap round to 1.
        {"[1e4294967297]", false},
        {"[1.5e-1234567890]", false},
        {"[1e999999999, 1E-999999999]", true},
        {"[1e+0000000000000000000005]", true},
        // Digits in strings are text.
        {"{\"" + nineteen + "\": \"" + nineteen + "\"}", true},
        {"[\"\\\"" + nineteen + "\"]", true},
        {"[1, 2" + nineteen + "]", false},
        // The reader takes what follows a minus as a digit, a quote too, and
        // then gathers the digits after it: a minus must precede a digit.
        {"[-\"" + nineteen + "9e\", 5]", false},
        {"[-x1]", false},
        {"[-]", false},
        {"[- 5]", true},
        {"[\"-" + nineteen + "\"]", true},
    };
    for (const auto& [text, read] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(halden::parseJsonText(text).has_value(), read);
    }
    EXPECT_EQ(static_cast<double>((*halden::parseJsonText("[123456789012345678]"))[0]), 123456789012345678.0);
}

TEST(JsonText, DepthBeyondTheLimitIsRefused) {
    const auto nested = [](int depth) {
        return juce::String::repeatedString("[", depth) + juce::String::repeatedString("]", depth);
    };
    EXPECT_TRUE(halden::parseJsonText(nested(halden::kMaxJsonDepth)).has_value());
    EXPECT_FALSE(halden::parseJsonText(nested(halden::kMaxJsonDepth + 1)).has_value());
    EXPECT_FALSE(halden::parseJsonText(juce::String::repeatedString("[", 100000)).has_value());
}

TEST(JsonText, APanelCallWithAWrappingNumberIsNoCall) {
    EXPECT_FALSE(halden::decodePanelCall(R"({"id": 1, "call": "setBpm", "args": [18446744073709551713]})"));
    const auto call = halden::decodePanelCall(R"({"id": 1, "call": "setBpm", "args": [97]})");
    ASSERT_TRUE(call);
    EXPECT_EQ(static_cast<int>(call->args[0]), 97);
}

} // namespace
} // namespace halden
