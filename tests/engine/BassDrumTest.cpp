#include "voices/BassDrum.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

namespace korvo {
namespace {

using namespace test;

// Renders a bass drum model on its own.
std::vector<float> renderModel(BassDrumVoice& v, size_t n) {
    std::vector<float> out(n);
    for (auto& s : out)
        s = v.render();
    return out;
}

TEST(BassDrum, BasePitchIsNote34PlusTune) {
    struct Case {
        int rawTune;
        double hz;
    };
    // Raw 0 and 127 are -12 and +12 semitones; raw 64 is a hair above the centre.
    const Case cases[] = {{0, 29.135}, {64, 58.589}, {127, 116.541}};
    for (const auto& c : cases) {
        // Without the attack sweep, once the amplitude follower has settled.
        const auto x = hit(BD, samplesOf(0.5), {{"bd_tune", c.rawTune}, {"bd_attack", 0}});
        EXPECT_NEAR(zeroCrossingFrequency(x, samplesOf(0.25), samplesOf(0.5)), c.hz, c.hz * 0.005) << c.rawTune;
    }
}

TEST(BassDrum, BasePitchIsHeldWithin20To400Hz) {
    struct Case {
        float tune;
        float beyond; // a tune further out on the same side
        double hz;
    };
    const Case cases[] = {{-40.0f, -80.0f, 20.0}, {40.0f, 80.0f, 400.0}};
    for (const auto& c : cases) {
        std::vector<float> outs[2];
        for (int i = 0; i < 2; ++i) {
            BassDrumVoice v;
            v.prepare(kRate);
            TriggerInputs in;
            in.tune = i == 0 ? c.tune : c.beyond;
            in.decayRaw = 87.0 / 127.0;
            in.drive = 1.0f;
            v.trigger(in);
            outs[i] = renderModel(v, samplesOf(0.5));
        }
        EXPECT_EQ(outs[0], outs[1]) << c.tune;
        // The feedback loop pulls the ringing pitch slightly below the tuning.
        EXPECT_NEAR(zeroCrossingFrequency(outs[0], samplesOf(0.1), samplesOf(0.5)), c.hz * 0.99, c.hz * 0.015)
            << c.tune;
    }
}

TEST(BassDrum, AttackDeepensTheDownwardSweep) {
    struct Case {
        int attack;
        double minRatio, maxRatio; // first 20 ms against the settled pitch
    };
    // Without attack only the amplitude follower raises the pitch (at most 16 %);
    // full attack starts the sweep at up to three times the base pitch.
    const Case cases[] = {{0, 1.05, 1.17}, {127, 1.5, 3.0}};
    for (const auto& c : cases) {
        const auto x = hit(BD, samplesOf(0.5), {{"bd_tune", 127}, {"bd_attack", c.attack}});
        const double ratio = zeroCrossingFrequency(x, samplesOf(0.002), samplesOf(0.02)) /
                             zeroCrossingFrequency(x, samplesOf(0.25), samplesOf(0.5));
        EXPECT_GT(ratio, c.minRatio) << c.attack;
        EXPECT_LT(ratio, c.maxRatio) << c.attack;
    }
}

TEST(BassDrum, DecayAbove87RingsMuchLonger) {
    auto ringTime = [](int rawDecay) {
        auto engine = engineWith({{"bd_decay", rawDecay}});
        engine->trigger(BD, 127, 1.0f);
        const auto x = renderUntilIdle(*engine, BD, samplesOf(20.0));
        // From -20 dB to -50 dB below the peak.
        const double p = peak(x, 0, x.size());
        size_t begin = 0, end = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            if (std::fabs(x[i]) > 0.1 * p)
                begin = i;
            if (std::fabs(x[i]) > 0.003 * p)
                end = i;
        }
        return decayTimeConstant(x, begin, end, 2048);
    };
    const double t80 = ringTime(80), t87 = ringTime(87), t94 = ringTime(94), t127 = ringTime(127);
    // The default rings with a time constant of about 0.1 s.
    EXPECT_NEAR(t87, 0.106, 0.01);
    // Above 87 a further boost of up to five times the feedback gain makes the
    // ring time grow several times faster per step of the setting than below.
    const double below = std::log(t87 / t80), above = std::log(t94 / t87);
    EXPECT_GT(below, 0.0);
    EXPECT_GT(above, 3.0 * below);
    EXPECT_GT(t127 / t87, 5.0);
}

TEST(BassDrum, RunawayResonanceIsSilencedAndReset) {
    // An extreme pitch with a hard click drives the resonator past its limit.
    TriggerInputs in;
    in.tune = 40.0f;
    in.decayRaw = 1.0;
    in.drive = 14.0f;
    BassDrumVoice v;
    v.prepare(kRate);
    v.trigger(in);
    int n = 0;
    float last = 1.0f;
    while (v.active && n < 1000) {
        last = v.render();
        ASSERT_TRUE(std::isfinite(last));
        ++n;
    }
    EXPECT_FALSE(v.active);
    EXPECT_LT(n, 100);
    EXPECT_EQ(last, 0.0f);

    // The guard leaves the voice at rest: a gentle hit afterwards sounds
    // exactly like one on a freshly prepared voice.
    in.drive = 1.0f;
    BassDrumVoice rested;
    rested.prepare(kRate);
    rested.trigger(in);
    v.trigger(in);
    const auto x = renderModel(v, samplesOf(0.1));
    EXPECT_EQ(x, renderModel(rested, samplesOf(0.1)));
    EXPECT_GT(peak(x, 0, x.size()), 0.1);
}

} // namespace
} // namespace korvo
