#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

namespace korvo {
namespace {

using namespace test;

TEST(TomConga, PitchSweepsDownFromTheHit) {
    struct Case {
        int voice;
        double depth; // fraction above the base pitch at the hit
    };
    const Case cases[] = {{LT, 0.085}, {MT, 0.085}, {HT, 0.085}, {LC, 0.03}, {MC, 0.03}, {HC, 0.03}};
    for (const auto& c : cases) {
        const auto x = hit(c.voice, samplesOf(1.0), {{keyOf(c.voice, "_decay"), 127}});
        const double settled = zeroCrossingFrequency(x, samplesOf(0.5), samplesOf(1.0));
        // Three periods from 3 ms on, where the sweep has fallen back with its
        // 45 ms time constant to its mean over the window.
        const double t1 = 0.003, t2 = t1 + 3.0 / settled;
        const double early = zeroCrossingFrequency(x, samplesOf(t1), samplesOf(t2));
        const double meanSweep = 0.045 / (t2 - t1) * (std::exp(-t1 / 0.045) - std::exp(-t2 / 0.045));
        EXPECT_NEAR(early / settled, 1.0 + c.depth * meanSweep, 0.006) << c.voice;
    }
}

TEST(TomConga, RingTimeFollowsDecayWhateverThePitch) {
    struct Case {
        int voice;
        int rawDecay;
        double tau; // seconds
    };
    // The feedback is set so that the ring time constant is 0.217 x the decay
    // setting at any pitch; at the shortest low tom decay there is no feedback
    // left and the bare resonator rings (Q 10.8 at 92.7 Hz: 37 ms).
    const Case cases[] = {{LT, 0, 0.0371},   {LT, 90, 0.1564},  {HT, 90, 0.1564}, {MC, 90, 0.1564},
                          {LT, 127, 0.4343}, {LC, 127, 0.4343}, {HC, 127, 0.4343}};
    for (const auto& c : cases) {
        auto engine = engineWith({{keyOf(c.voice, "_decay"), c.rawDecay}});
        engine->trigger(static_cast<unsigned>(c.voice), 127, 1.0f);
        const auto x = renderUntilIdle(*engine, c.voice, samplesOf(10.0));
        // From -20 dB to -50 dB below the peak.
        const double p = peak(x, 0, x.size());
        size_t begin = 0, end = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            if (std::fabs(x[i]) > 0.1 * p)
                begin = i;
            if (std::fabs(x[i]) > 0.003 * p)
                end = i;
        }
        EXPECT_NEAR(decayTimeConstant(x, begin, end, 512), c.tau, c.tau * 0.08) << c.voice << " " << c.rawDecay;
    }
}

} // namespace
} // namespace korvo
