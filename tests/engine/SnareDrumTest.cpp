#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

namespace korvo {
namespace {

using namespace test;

TEST(SnareDrum, TwoModesMoveTogetherWithTune) {
    struct Case {
        int rawTune;
        double mode1; // Hz
    };
    const Case cases[] = {{0, 86.67}, {64, 174.28}, {127, 346.67}};
    for (const auto& c : cases) {
        // The body alone: snappy off.
        const auto x = hit(SD, 16384, {{"sd_tune", c.rawTune}, {"sd_snappy", 0}});
        const double f1 = spectralPeak(x, 0, x.size(), c.mode1 * 0.9, c.mode1 * 1.1, 0.5);
        const double f2 = spectralPeak(x, 0, x.size(), c.mode1 * 1.7, c.mode1 * 2.2, 0.5);
        EXPECT_NEAR(f1, c.mode1, c.mode1 * 0.006) << c.rawTune;
        EXPECT_NEAR(f2 / f1, 1.9383, 0.01) << c.rawTune;
    }
}

TEST(SnareDrum, SnappyNoiseDecaysWithTheDecaySetting) {
    struct Case {
        int rawDecay;
        double tau; // seconds
    };
    // 75 ms at the default decay, 26 % of that at the shortest, 113 % at the longest.
    const Case cases[] = {{0, 0.0198}, {108, 0.075}, {127, 0.0847}};
    for (const auto& c : cases) {
        // Body and snappy add after the body's clipper, so the difference
        // between a hit with and without snappy is the snappy part alone.
        const size_t n = samplesOf(3.0 * c.tau);
        const auto noisy = hit(SD, n, {{"sd_decay", c.rawDecay}, {"sd_snappy", 127}});
        const auto body = hit(SD, n, {{"sd_decay", c.rawDecay}, {"sd_snappy", 0}});
        const auto snappy = difference(noisy, body);
        EXPECT_GT(rms(snappy, 0, n), 0.05) << c.rawDecay;
        EXPECT_NEAR(decayTimeConstant(snappy, 0, n, n / 12, Level::Rms), c.tau, c.tau * 0.04) << c.rawDecay;
    }
}

TEST(SnareDrum, SnappyIsRectifiedNoiseAboveTheBody) {
    const auto noisy = hit(SD, 8192, {{"sd_snappy", 127}});
    const auto body = hit(SD, 8192, {{"sd_snappy", 0}});
    const auto snappy = difference(noisy, body);
    // Hardly anything below the 1760 Hz corner...
    double low = 0.0, high = 0.0;
    for (double f = 100.0; f < 600.0; f += 50.0)
        low += spectrumAt(snappy, 0, snappy.size(), f);
    for (double f = 4000.0; f < 4500.0; f += 50.0)
        high += spectrumAt(snappy, 0, snappy.size(), f);
    EXPECT_LT(low, 0.1 * high);
    // ...while the body sits there.
    EXPECT_GT(spectrumAt(body, 0, body.size(), 174.3), 10.0 * spectrumAt(snappy, 0, snappy.size(), 174.3));

    // Only the positive half of the noise passes, so even high-passed the
    // snappy part keeps its upward spikes: a clearly positive skew.
    double mean = 0.0;
    for (const float s : snappy)
        mean += s;
    mean /= static_cast<double>(snappy.size());
    double m2 = 0.0, m3 = 0.0;
    for (const float s : snappy) {
        const double d = s - mean;
        m2 += d * d;
        m3 += d * d * d;
    }
    const double skew =
        (m3 / static_cast<double>(snappy.size())) / std::pow(m2 / static_cast<double>(snappy.size()), 1.5);
    EXPECT_GT(skew, 0.5);
}

} // namespace
} // namespace korvo
