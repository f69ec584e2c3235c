#include "voices/ClickPulse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace korvo {
namespace {

// The excitation as first written, with a smoother state that is never
// flushed: the reference the engine's click must match bit for bit.
struct PlainClick {
    double clickAmp = 0.0, k1 = 0.0, k2 = 0.0, c = 0.0;
    int clickLeft = 0;

    double next() {
        double click = 0.0;
        if (clickLeft > 0) {
            click = clickAmp;
            --clickLeft;
        }
        c = click + (c - click) * k1;
        double e = (click - c) + c * k2;
        if (e < 0.0) {
            if (e > -0x1p-60)
                e = 0.0;
            else
                e = 0.71 * (std::exp(std::max(e, -20.0)) - 1.0);
        }
        return e;
    }
};

TEST(ClickPulse, SettlesToExactZeroAndMatchesTheUnflushedSmoother) {
    constexpr double kRate = 44100.0;
    ClickPulse click;
    click.prepare(kRate);
    PlainClick plain{0.0, click.k1, click.k2, 0.0, 0};
    bool plainHeldSubnormal = false;
    // Clicks of different sizes, the later ones after the smoother has long
    // settled, one while it is still falling.
    const double amps[] = {4.0, 14.0, 1.0, 20.0, 0.0, 7.5};
    const int gaps[] = {5000, 3000, 40, 6000, 2500, 5000};
    for (int k = 0; k < 6; ++k) {
        click.start(amps[k], kRate);
        plain.clickAmp = amps[k];
        plain.clickLeft = click.clickLeft;
        for (int i = 0; i < gaps[k]; ++i) {
            const double a = click.next();
            const double b = plain.next();
            ASSERT_EQ(std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(b)) << "click " << k << " sample " << i;
            plainHeldSubnormal = plainHeldSubnormal || std::fpclassify(plain.c) == FP_SUBNORMAL;
        }
    }
    // The unflushed smoother does end on a subnormal; this one ends on zero.
    EXPECT_TRUE(plainHeldSubnormal);
    EXPECT_EQ(click.c, 0.0);
}

} // namespace
} // namespace korvo
