#include "VoiceTestSupport.h"
#include "voices/Claves.h"

#include <gtest/gtest.h>

namespace korvo {
namespace {

using namespace test;

TEST(RimShot, RetriggerRestartsEnvelopeAndOscillators) {
    const size_t n = samplesOf(0.002);
    const auto fresh = hit(RS, n);
    // Retrigger at several points of the decay, so at several oscillator phases.
    for (const size_t at : {441u, 500u, 573u, 620u}) {
        auto engine = freshEngine();
        engine->trigger(RS, 127, 1.0f);
        const auto before = renderLeft(*engine, at);
        engine->trigger(RS, 127, 1.0f);
        const auto after = renderLeft(*engine, n);

        // The first hit has fallen well below its start...
        EXPECT_LT(peak(before, at - 44, at), 0.2 * peak(fresh, 0, n)) << at;
        // ...and the second starts at full level again with the same waveform;
        // only the filter memories (still ringing from the first) and the
        // noise differ.
        EXPECT_GT(peak(after, 0, n), 0.6 * peak(fresh, 0, n)) << at;
        double dot = 0.0, ff = 0.0, aa = 0.0;
        for (size_t i = 0; i < n; ++i) {
            dot += static_cast<double>(fresh[i]) * after[i];
            ff += static_cast<double>(fresh[i]) * fresh[i];
            aa += static_cast<double>(after[i]) * after[i];
        }
        EXPECT_GT(dot / std::sqrt(ff * aa), 0.94) << at;
    }
}

TEST(RimShot, SoundIsGoneWithinAFifthOfTheDecaySegment) {
    struct Case {
        int rawDecay;
        double segment; // seconds: 9.12 x the decay setting
    };
    const Case cases[] = {{40, 0.1457}, {80, 0.4657}, {127, 1.824}};
    for (const auto& c : cases) {
        const auto x = hit(RS, samplesOf(c.segment), {{"rs_decay", c.rawDecay}});
        const double start = peak(x, 0, samplesOf(0.002));
        EXPECT_LT(peak(x, samplesOf(c.segment / 5.0), x.size()), 0.003 * start) << c.rawDecay;
    }
}

TEST(Claves, PitchFollowsTune) {
    struct Case {
        int rawTune;
        double hz;
    };
    const Case cases[] = {{0, 1263.17}, {64, 2540.16}, {127, 5052.67}};
    for (const auto& c : cases) {
        const auto x = hit(CL, 4096, {{"cl_tune", c.rawTune}});
        // The feedback loop pulls the ring up to 2 % below the resonator's centre.
        const double f = zeroCrossingFrequency(x, 100, x.size());
        EXPECT_LT(f, c.hz) << c.rawTune;
        EXPECT_GT(f, c.hz * 0.98) << c.rawTune;
    }
}

TEST(Claves, PitchIsHeldWithin631To10105Hz) {
    auto render = [](float tune) {
        ClavesVoice v;
        v.prepare(kRate);
        TriggerInputs in;
        in.tune = tune;
        in.decayRaw = 0.5;
        in.drive = 4.0f;
        v.trigger(in);
        std::vector<float> x(4096);
        for (auto& s : x)
            s = v.render();
        return x;
    };
    struct Case {
        float tune;
        double hz; // the resonator's centre
    };
    // The pitch follows the tune down to a quarter and up to four times the
    // centre pitch of 2526.33 Hz, and stays there beyond.
    const Case cases[] = {{-60.0f, 631.58}, {-24.0f, 631.58},  {-22.0f, 708.93},
                          {22.0f, 9002.83}, {24.0f, 10105.33}, {60.0f, 10105.33}};
    for (const auto& c : cases) {
        const double f = zeroCrossingFrequency(render(c.tune), 20, samplesOf(0.02));
        // The feedback loop pulls the ring up to 2 % below the centre.
        EXPECT_LT(f, c.hz) << c.tune;
        EXPECT_GT(f, c.hz * 0.98) << c.tune;
    }
    EXPECT_EQ(render(-24.0f), render(-60.0f));
    EXPECT_EQ(render(24.0f), render(60.0f));
}

} // namespace
} // namespace korvo
