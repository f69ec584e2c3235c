#include "effects/Reverb.h"
#include "EffectsTestSupport.h"
#include "effects/HighPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace korvo {
namespace {

struct ReverbSetting {
    float feedback = 0.84f, tone = 0.45f, level = 1.0f, hpf = 30.0f;
};

std::unique_ptr<ReverbUnit> makeUnit(int spread, const ReverbSetting& s = {}) {
    auto unit = std::make_unique<ReverbUnit>();
    unit->prepare(44100.0, spread);
    unit->refresh(s.feedback, s.tone, s.level, s.hpf);
    return unit;
}

std::vector<float> run(ReverbUnit& unit, const std::vector<float>& in) {
    std::vector<float> out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = unit.process(in[i]);
    return out;
}

// Second-order Butterworth high-pass: -3 dB at the corner, -40 dB a decade
// below, flat a decade above.
TEST(HighPass, MagnitudeResponse) {
    struct Case {
        double corner, frequency, expectedDb, toleranceDb;
    };
    const Case cases[] = {
        {100.0, 10.0, -40.0, 0.1},   {100.0, 100.0, -3.01, 0.02}, {100.0, 1000.0, 0.0, 0.02}, {800.0, 80.0, -40.0, 0.1},
        {800.0, 800.0, -3.01, 0.02}, {800.0, 8000.0, 0.0, 0.05},  {30.0, 30.0, -3.01, 0.02},
    };
    for (const auto& c : cases) {
        HighPass hp;
        hp.design(c.corner, 44100.0);
        const double period = 44100.0 / c.frequency;
        const size_t settle = static_cast<size_t>(44100.0 * 20.0 / c.corner);
        const size_t n = settle + static_cast<size_t>(4.0 * period) + 1;
        const auto in = test::sine(n, period, 0.5f);
        std::vector<float> out(n);
        for (size_t i = 0; i < n; ++i)
            out[i] = hp.process(in[i]);
        const double db = 20.0 * std::log10(test::peak(out, settle, n) / 0.5);
        EXPECT_NEAR(db, c.expectedDb, c.toleranceDb) << c.frequency << " Hz into a " << c.corner << " Hz high-pass";
    }
}

TEST(HighPass, SilenceInSilenceOutAndMemoriesReachZero) {
    HighPass hp;
    hp.design(30.0, 44100.0);
    EXPECT_EQ(hp.process(0.0f), 0.0f);
    hp.process(1.0f);
    long last = -1;
    for (long i = 0; i < 44100 * 10; ++i)
        if (hp.process(0.0f) != 0.0f)
            last = i;
    EXPECT_GT(last, 0);
    // The ringing dies out to exact zeros, so an idle filter is skipped again.
    EXPECT_EQ(hp.w1, 0.0);
    EXPECT_EQ(hp.w2, 0.0);
}

// A new corner frequency keeps the memories, so a running signal carries on
// without the transient of a filter restarting from rest.
TEST(HighPass, RedesignKeepsMemories) {
    const auto in = test::sine(4000, 44.1, 1.0f); // 1 kHz
    HighPass reference, changed;
    reference.design(100.0, 44100.0);
    changed.design(100.0, 44100.0);
    float worst = 0.0f;
    for (size_t i = 0; i < in.size(); ++i) {
        if (i == 2011) // near a crest
            changed.design(101.0, 44100.0);
        const float a = reference.process(in[i]), b = changed.process(in[i]);
        if (i >= 2011)
            worst = std::max(worst, std::fabs(a - b));
    }
    EXPECT_LT(worst, 0.01f);
}

// A click's first echo comes after the shortest comb, 1116 samples on the left
// and 23 more on the right, with nothing before it. The echoes that follow
// mark the other combs and the first pass through each allpass.
TEST(Reverb, ClickEchoPattern) {
    struct Case {
        int spread;
        long firstEcho;
        std::vector<long> spikes;
    };
    const Case cases[] = {
        {0, 1116, {1116, 1188, 1277, 1356, 1116 + 441, 1188 + 441, 1116 + 556, 1277 + 441}},
        {23, 1139, {1139, 1211, 1300, 1379, 1139 + 464, 1211 + 464, 1139 + 579, 1300 + 464}},
    };
    std::vector<std::vector<float>> outs;
    for (const auto& c : cases) {
        auto unit = makeUnit(c.spread);
        const auto out = run(*unit, test::click(4000));
        EXPECT_EQ(test::firstNonZero(out), c.firstEcho) << "spread " << c.spread;
        std::vector<long> spikes;
        for (size_t i = 1; i < out.size() && spikes.size() < c.spikes.size(); ++i)
            if (std::fabs(out[i]) > 0.05f && std::fabs(out[i - 1]) < 0.01f)
                spikes.push_back(static_cast<long>(i));
        EXPECT_EQ(spikes, c.spikes) << "spread " << c.spread;
        outs.push_back(out);
    }
    EXPECT_NE(outs[0], outs[1]);
}

// Tails end in exact zeros within seconds, even at the longest decay, and the
// unit goes back to sleep and stays silent.
TEST(Reverb, TailEndsInExactZerosAndSleeps) {
    const ReverbSetting settings[] = {
        {0.93f, 0.0f, 1.2f, 30.0f}, {0.93f, 1.0f, 1.2f, 30.0f}, {0.2f, 0.45f, 1.0f, 30.0f}, {0.6f, 0.5f, 1.0f, 800.0f}};
    for (const auto& s : settings) {
        for (const int spread : {0, 23}) {
            auto unit = makeUnit(spread, s);
            std::vector<float> out(44100 * 8);
            long sleptAt = -1;
            for (size_t i = 0; i < out.size(); ++i) {
                out[i] = unit->process(i == 0 ? 1.0f : 0.0f);
                if (sleptAt < 0 && unit->sleeping) {
                    sleptAt = static_cast<long>(i);
                    // Nothing is left in the network when it stops running.
                    for (const auto& buffer : unit->comb)
                        for (const float v : buffer)
                            ASSERT_EQ(v, 0.0f);
                    for (const float v : unit->allpass0)
                        ASSERT_EQ(v, 0.0f);
                    for (const float v : unit->allpass1)
                        ASSERT_EQ(v, 0.0f);
                    for (const float v : unit->combStore)
                        ASSERT_LT(std::fabs(v), 0x1p-20f);
                }
                if (i == 44100) {
                    for (const auto& buffer : unit->comb)
                        for (const float v : buffer)
                            ASSERT_EQ(v * 2048.0f, std::trunc(v * 2048.0f)) << "comb memory off the 1/2048 grid";
                }
            }
            const long last = test::lastNonZero(out);
            const auto where = ::testing::Message()
                               << "decay " << s.feedback << " tone " << s.tone << " spread " << spread;
            EXPECT_GT(last, 44100 / 4) << where;
            EXPECT_LT(last, 44100 * 4) << where;
            EXPECT_GT(sleptAt, last) << where;
            EXPECT_LT(sleptAt, last + 1356 + spread + 100) << where;
            EXPECT_TRUE(unit->sleeping) << where;
        }
    }
}

// Units start asleep and an idle unit writes exact zeros.
TEST(Reverb, IdleUnitIsAsleepAndSilent) {
    auto unit = makeUnit(23, {0.93f, 1.0f, 1.2f, 30.0f});
    EXPECT_TRUE(unit->sleeping);
    const auto out = run(*unit, std::vector<float>(44100, 0.0f));
    EXPECT_EQ(test::lastNonZero(out), -1);
    EXPECT_TRUE(unit->sleeping);
}

// Comb memories are truncated towards zero: a send that stays under one step
// of 1/2048 leaves no reverb at all, on either sign.
TEST(Reverb, CombMemoriesTruncateTowardsZero) {
    struct Case {
        float amplitude;
        bool echoes;
    };
    const Case cases[] = {{0.0004f, false}, {-0.0004f, false}, {0.0006f, true}, {-0.0006f, true}};
    for (const auto& c : cases) {
        auto unit = makeUnit(0);
        const auto out = run(*unit, test::click(3000, c.amplitude));
        EXPECT_EQ(test::firstNonZero(out) >= 0, c.echoes) << c.amplitude;
    }
}

// A darker tone damps the tail's highs: more damping, less sample-to-sample change.
TEST(Reverb, ToneDarkensTheTail) {
    double previous = 0.0;
    for (const float tone : {0.0f, 0.5f, 1.0f}) {
        auto unit = makeUnit(0, {0.9f, tone, 1.0f, 30.0f});
        const auto out = run(*unit, test::click(30000));
        double energy = 0.0, change = 0.0;
        for (size_t i = 5000; i < out.size(); ++i) {
            energy += static_cast<double>(out[i]) * out[i];
            change += static_cast<double>(out[i] - out[i - 1]) * (out[i] - out[i - 1]);
        }
        const double brightness = change / energy;
        EXPECT_GT(brightness, previous * 1.1) << "tone " << tone;
        previous = brightness;
    }
}

// New settings apply from the next sample without clearing the network or
// the high-pass, even while a signal is coming in.
TEST(Reverb, RefreshKeepsTheMemories) {
    struct Case {
        ReverbSetting after;
        double maxRelativeError; // against the untouched unit's output scaled by the level change
    };
    const Case cases[] = {
        {{0.84f, 0.45f, 2.0f, 30.0f}, 0.0},  // level only: exactly twice the output
        {{0.84f, 0.45f, 2.0f, 30.5f}, 0.01}, // a slightly moved high-pass carries on from its memories
    };
    // A burst of noise with the change in the middle of it.
    std::vector<float> in(20000, 0.0f);
    uint32_t seed = 5u;
    for (size_t i = 0; i < 4000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        in[i] = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    for (const auto& c : cases) {
        auto reference = makeUnit(0);
        auto changed = makeUnit(0);
        std::vector<float> diff(in.size()), a(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            if (i == 2000)
                changed->refresh(c.after.feedback, c.after.tone, c.after.level, c.after.hpf);
            a[i] = 2.0f * reference->process(in[i]);
            diff[i] = a[i] - changed->process(in[i]);
        }
        EXPECT_LE(test::rms(diff, 2000, 20000), c.maxRelativeError * test::rms(a, 2000, 20000))
            << "hpf " << c.after.hpf;
    }
}

// Both sides run on one input give, sample for sample, what each side gives
// on its own, in blocks of any length, across sleep and waking, and when the
// sides' high-passes differ.
TEST(Reverb, BothSidesOnOneInputGiveWhatEachSideGivesAlone) {
    struct Case {
        ReverbSetting left, right;
        bool sleepsBetweenBursts;
    };
    const Case cases[] = {
        {{0.2f, 0.45f, 1.0f, 30.0f}, {0.2f, 0.45f, 1.0f, 30.0f}, true},
        {{0.99f, 0.0f, 1.2f, 30.0f}, {0.99f, 0.0f, 1.2f, 30.0f}, false},
        {{0.6f, 0.5f, 1.0f, 30.0f}, {0.6f, 0.5f, 1.0f, 800.0f}, true},
    };
    // Two bursts of noise with four seconds of silence between them.
    std::vector<float> in(5 * 44100, 0.0f);
    uint32_t seed = 9u;
    for (const size_t start : {size_t{0}, size_t{4 * 44100}})
        for (size_t i = start; i < start + 3000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            in[i] = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
    const int blocks[] = {1, 64, 300, 512, 17};
    for (const auto& c : cases) {
        auto left = makeUnit(0, c.left), right = makeUnit(23, c.right);
        auto leftAlone = makeUnit(0, c.left), rightAlone = makeUnit(23, c.right);
        std::vector<float> outLeft(in.size()), outRight(in.size()), aloneLeft(in.size()), aloneRight(in.size());
        bool slept = false;
        size_t at = 0;
        for (int b = 0; at < in.size(); ++b) {
            const int n = std::min(blocks[b % 5], static_cast<int>(in.size() - at));
            ReverbUnit::processStereo(*left, *right, in.data() + at, outLeft.data() + at, outRight.data() + at, n);
            leftAlone->processBlock(in.data() + at, aloneLeft.data() + at, n);
            rightAlone->processBlock(in.data() + at, aloneRight.data() + at, n);
            ASSERT_EQ(left->sleeping, leftAlone->sleeping) << "at " << at;
            ASSERT_EQ(right->sleeping, rightAlone->sleeping) << "at " << at;
            slept = slept || (at > 3000 && at < 4 * 44100 && left->sleeping && right->sleeping);
            at += static_cast<size_t>(n);
        }
        const auto where = ::testing::Message() << "decay " << c.left.feedback << ", high-passes " << c.left.hpf
                                                << " and " << c.right.hpf << " Hz";
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(outLeft[i], aloneLeft[i]) << "left, sample " << i << ", " << where;
            ASSERT_EQ(outRight[i], aloneRight[i]) << "right, sample " << i << ", " << where;
        }
        EXPECT_EQ(slept, c.sleepsBetweenBursts) << where;
        EXPECT_GT(test::rms(outRight, 4 * 44100, 4 * 44100 + 20000), 0.0) << where;
    }
}

} // namespace
} // namespace korvo
