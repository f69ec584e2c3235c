#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

namespace korvo {
namespace {

using namespace test;

// Two hits on fresh engines draw the same noise, so where their envelopes agree
// their outputs agree to the bit.

TEST(Maracas, AttackReaches99PercentIn4point6TimeConstants) {
    struct Case {
        int rawAttack;
        double ms; // 4.6 attack time constants: 0.2 ms, 1.2 ms, 18.9 ms
    };
    const Case cases[] = {{0, 0.93}, {32, 5.53}, {127, 87.05}};
    for (const auto& c : cases) {
        // The decay setting only acts once the attack is over.
        const auto shortDecay = hit(MA, samplesOf(0.2), {{"ma_attack", c.rawAttack}, {"ma_decay", 0}});
        const auto longDecay = hit(MA, samplesOf(0.2), {{"ma_attack", c.rawAttack}, {"ma_decay", 127}});
        const double ms = static_cast<double>(firstDifference(shortDecay, longDecay)) / kRate * 1000.0;
        EXPECT_NEAR(ms, c.ms, 0.05) << c.rawAttack;
    }
}

TEST(Maracas, DecayFalls40dBIn085TimesTheSetting) {
    // The envelope's time constant for a decay setting of d seconds.
    auto tauOf = [](double d) { return 0.85 * d / std::log(100.0); };

    // The longest decay, measured on its own.
    auto longEngine = engineWith({{"ma_attack", 0}, {"ma_decay", 127}});
    const double tauLong = tauOf(converted(*longEngine, "ma_decay"));
    EXPECT_NEAR(tauLong, 0.0554, 0.0001);
    longEngine->trigger(MA, 127, 1.0f);
    const auto longest = renderLeft(*longEngine, samplesOf(0.01 + 4.0 * tauLong));
    EXPECT_NEAR(decayTimeConstant(longest, 60, longest.size(), samplesOf(tauLong / 4.0), Level::Rms), tauLong,
                tauLong * 0.03);

    // Shorter ones against it: once both attacks are over (41 samples at raw
    // attack 0) the ratio of the two outputs is the ratio of their envelopes.
    for (const int rawDecay : {0, 51}) {
        auto engine = engineWith({{"ma_attack", 0}, {"ma_decay", rawDecay}});
        const double tau = tauOf(converted(*engine, "ma_decay"));
        engine->trigger(MA, 127, 1.0f);
        const auto x = renderLeft(*engine, 60 + samplesOf(3.0 * tau));
        double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0, n = 0.0;
        for (size_t i = 60; i < x.size(); ++i) {
            if (std::fabs(longest[i]) < 1e-3)
                continue;
            const double t = static_cast<double>(i) / kRate;
            const double l = std::log(std::fabs(x[i] / longest[i]));
            sumT += t;
            sumL += l;
            sumTT += t * t;
            sumTL += t * l;
            n += 1.0;
        }
        const double slope = (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT);
        const double expected = -(1.0 / tau - 1.0 / tauLong);
        EXPECT_NEAR(slope, expected, std::fabs(expected) * 0.01) << rawDecay;
    }
}

TEST(Maracas, RetriggerStartsFromSilence) {
    auto engine = freshEngine();
    engine->trigger(MA, 127, 1.0f);
    const auto before = renderLeft(*engine, samplesOf(0.008));
    engine->trigger(MA, 127, 1.0f);
    const auto after = renderLeft(*engine, samplesOf(0.008));
    const double ringing = rms(before, before.size() - 44, before.size());
    EXPECT_LT(rms(after, 0, 4), 0.2 * ringing);
    EXPECT_GT(rms(after, after.size() - 44, after.size()), 0.5 * ringing);
}

TEST(HandClap, BurstsFallExactlyOneSpacingApart) {
    const auto single = hit(CP, 2000);
    // A hit retriggered after exactly one spacing (441 samples) replays the
    // clap's own second and third bursts; one sample early or late it does not.
    for (const size_t at : {440u, 441u, 442u}) {
        auto engine = freshEngine();
        engine->trigger(CP, 127, 1.0f);
        auto x = renderLeft(*engine, at);
        engine->trigger(CP, 127, 1.0f);
        const auto rest = renderLeft(*engine, single.size() - at);
        x.insert(x.end(), rest.begin(), rest.end());
        const size_t d = firstDifference(single, x);
        if (at == 441u) {
            // Identical up to where the single hit's tails set in.
            EXPECT_EQ(d, 1234u);
        } else {
            EXPECT_LE(d, at + 2) << at;
        }
    }
}

TEST(HandClap, TailsStartAt2point8Spacings) {
    const auto standard = hit(CP, 2000);
    for (const int rawDecay : {0, 127}) {
        // The decay setting shapes only the tails: nothing differs before them.
        const auto x = hit(CP, 2000, {{"cp_decay", rawDecay}});
        const size_t d = firstDifference(standard, x);
        EXPECT_GT(d, 1234u) << rawDecay;
        EXPECT_LT(d, 1245u) << rawDecay;
    }
}

TEST(HandClap, TailTimeConstantsAtTheShortestDecay) {
    const auto x = hit(CP, samplesOf(0.6), {{"cp_decay", 0}});
    const size_t tail = 1234;
    // Main tail: 13.5 ms, measured once its 3 ms rise is over.
    EXPECT_NEAR(decayTimeConstant(x, tail + samplesOf(0.012), tail + samplesOf(0.03), 147, Level::Rms), 0.0135, 0.0015);
    // Faint long tail: 115.5 ms, once the main tail has died away.
    EXPECT_NEAR(decayTimeConstant(x, tail + samplesOf(0.15), tail + samplesOf(0.5), 441, Level::Rms), 0.1155, 0.01);
}

} // namespace
} // namespace korvo
