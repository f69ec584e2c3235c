// The order of kit names in lists, and reading the arguments of panel calls.
#include "CallArguments.h"
#include "NaturalOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace halden {
namespace {

TEST(KitListOrder, ComparesDigitRunsByValueAndLettersIgnoringCase) {
    struct Case {
        const char* before;
        const char* after;
    };
    // Numbers of 20 and 21 digits do not fit into 64 bits, so digit runs cannot be compared by
    // converting them to integers. In "Kit 1 b" and "Kit 01 c" the numbers are equal, so the
    // letters decide. Leading zeros count only when nothing else differs.
    for (const auto& c : {Case{"Kit 9", "Kit 10"}, Case{"Kit 2", "Kit 10"}, Case{"kit 9", "Kit 10"},
                          Case{"Kit", "Kit 1"}, Case{"alpha", "Beta"}, Case{"x2y", "x10y"},
                          Case{"Kit 99999999999999999999", "Kit 100000000000000000000"}, Case{"Kit 1 b", "Kit 01 c"},
                          // Equal but for leading zeros or case: a fixed order all the same.
                          Case{"Kit 01", "Kit 1"}, Case{"KIT", "kit"}}) {
        EXPECT_LT(halden::compareNatural(c.before, c.after), 0) << c.before << " / " << c.after;
        // The order must hold both ways round, or sorting with it would be unreliable.
        EXPECT_GT(halden::compareNatural(c.after, c.before), 0) << c.after << " / " << c.before;
    }
    EXPECT_EQ(halden::compareNatural("Kit 7", "Kit 7"), 0);

    juce::StringArray names{"Kit 10", "kit 9", "Alpha", "Kit 1", "beta 2", "Beta 12"};
    halden::sortNatural(names);
    EXPECT_EQ(names, juce::StringArray({"Alpha", "beta 2", "Beta 12", "Kit 1", "kit 9", "Kit 10"}));
}

TEST(FileCallArguments, ReadMissingOrOddArgumentsSafely) {
    // The value that wraps this object counts references to it, so it is freed together with the
    // array.
    auto* object = new juce::DynamicObject();
    const juce::Array<juce::var> args{juce::var("text"),
                                      juce::var(7),
                                      juce::var(-2.9),
                                      juce::var(1.0e20),
                                      juce::var(std::numeric_limits<double>::quiet_NaN()),
                                      juce::var(" 12 "),
                                      juce::var(true),
                                      juce::var(object),
                                      juce::var(static_cast<juce::int64>(-5000000000))};
    // Fractions are cut towards zero, so -2.9 gives -2. Numbers beyond the int range stop at its
    // ends, while NaN, plain text and objects give 0.
    const int expected[] = {0, 7, -2, std::numeric_limits<int>::max(), 0, 12, 1, 0, std::numeric_limits<int>::min()};
    for (int i = 0; i < args.size(); ++i)
        EXPECT_EQ(halden::integerArgument(args, i), expected[i]) << i;
    // The nine arguments have indexes 0 to 8, so 9 is just past the end. It reads as zero or empty
    // text.
    EXPECT_EQ(halden::integerArgument(args, 9), 0);
    EXPECT_EQ(halden::integerArgument(args, -1), 0);
    EXPECT_EQ(halden::textArgument(args, 0), "text");
    EXPECT_EQ(halden::textArgument(args, 1), "7");
    EXPECT_EQ(halden::textArgument(args, 9), "");
}

} // namespace
} // namespace halden
