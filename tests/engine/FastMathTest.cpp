#include "math/Exp.h"
#include "math/Tanh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

namespace korvo {
namespace {

// Arguments spread over both signs and many sizes: a uniform draw in
// [-1, 1] scaled by 2^e for e in [lowest, highest].
double spreadArgument(std::mt19937_64& random, int lowest, int highest) {
    const double unit = std::uniform_real_distribution<double>(-1.0, 1.0)(random);
    return std::ldexp(unit, std::uniform_int_distribution<int>(lowest, highest)(random));
}

TEST(FastMath, TanhIsWithinItsBoundOfTheLibrarysEverywhere) {
    // The worst difference up to |x| = 2, up to 4 and beyond.
    std::array<double, 3> worst{};
    std::mt19937_64 random(7);
    for (int i = 0; i < 2'000'000; ++i) {
        const double x = spreadArgument(random, -60, 6);
        const double difference = std::fabs(fast::tanh(x) - std::tanh(x));
        const double a = std::fabs(x);
        const size_t band = a <= 2.0 ? 0 : a <= 4.0 ? 1 : 2;
        worst[band] = std::fmax(worst[band], difference);
        // Small arguments keep their relative precision (tanh x = x near 0).
        if (a < 1e-3 && x != 0.0) {
            ASSERT_LT(difference / a, 1e-15) << x;
        }
    }
    EXPECT_LT(worst[0], 1e-15);
    EXPECT_LT(worst[1], 5e-11);
    EXPECT_LT(worst[2], 1e-15);
}

TEST(FastMath, TanhKeepsSignsLimitsAndNaN) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fast::tanh(0.0), 0.0);
    EXPECT_TRUE(std::signbit(fast::tanh(-0.0)));
    EXPECT_EQ(fast::tanh(inf), 1.0);
    EXPECT_EQ(fast::tanh(-inf), -1.0);
    EXPECT_EQ(fast::tanh(1e300), 1.0);
    EXPECT_TRUE(std::isnan(fast::tanh(std::numeric_limits<double>::quiet_NaN())));
    // Odd, and never beyond 1 in magnitude.
    for (double x : {0.3, 1.9, 2.0, 3.99, 4.0, 4.01, 19.9, 20.0, 25.0}) {
        EXPECT_EQ(fast::tanh(-x), -fast::tanh(x)) << x;
        EXPECT_LE(fast::tanh(x), 1.0) << x;
    }
}

TEST(FastMath, Expm1IsWithinItsBoundOfTheLibrarys) {
    // Within 5e-15 for |x| <= 40 (2^(j/32) - 1 keeps the rounding of the
    // table's entry); up to 700 the reduction rounds and the error grows.
    for (const auto& [range, bound] : {std::pair{40.0, 5e-15}, std::pair{700.0, 2e-13}}) {
        std::mt19937_64 random(11);
        double worst = 0.0;
        for (int i = 0; i < 1'000'000; ++i) {
            const double x = std::uniform_real_distribution<double>(-range, range)(random);
            worst = std::fmax(worst, std::fabs(fast::expm1(x) - std::expm1(x)) / std::fabs(std::expm1(x)));
        }
        EXPECT_LT(worst, bound) << range;
    }
    // Small arguments of either sign keep their precision.
    std::mt19937_64 random(13);
    for (int i = 0; i < 1'000'000; ++i) {
        const double x = spreadArgument(random, -60, -4);
        ASSERT_LT(std::fabs(fast::expm1(x) - std::expm1(x)) / std::fabs(std::expm1(x)), 1e-14) << x;
    }
    EXPECT_EQ(fast::expm1(0.0), 0.0);
}

} // namespace
} // namespace korvo
