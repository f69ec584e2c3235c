#include "effects/TempoDelay.h"
#include "EffectsTestSupport.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvo {
namespace {

DelaySettings settings(int timeIndex, float tempo = 120.0f, float feedback = 0.5f, float tone = 1.0f) {
    DelaySettings s;
    s.feedback = feedback;
    s.tone = tone;
    s.hpfFreq = 30.0f;
    s.level = 1.0f;
    s.timeIndex = timeIndex;
    s.tempo = tempo;
    return s;
}

std::unique_ptr<TempoDelay> makeDelay(const DelaySettings& s) {
    auto delay = std::make_unique<TempoDelay>();
    delay->prepare(44100.0);
    delay->refresh(s);
    return delay;
}

std::vector<float> run(TempoDelay& delay, const std::vector<float>& in) {
    std::vector<float> out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = delay.process(in[i]);
    return out;
}

test::Stereo runPingPong(TempoDelay& delay, const std::vector<float>& in) {
    test::Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (size_t i = 0; i < in.size(); ++i)
        delay.processPingPong(in[i], out.left[i], out.right[i]);
    return out;
}

// Note values at a tempo, in samples at 44.1 kHz. The length is set at once
// after preparation, and a click's echo starts at the whole part of it, split
// between two samples by the fractional part.
TEST(TempoDelay, NoteValueTimes) {
    struct Case {
        int index;
        float tempo;
        double samples;
        const char* why;
    };
    const Case cases[] = {
        {7, 120.0f, 16537.5, "1/8. at 120: 375 ms"},
        {8, 120.0f, 22050.0, "1/4 at 120"},
        {0, 120.0f, 2756.25, "1/32"},
        {1, 120.0f, 3675.0, "1/16T"},
        {13, 120.0f, 918.75, "1/64T"},
        {14, 120.0f, 1378.125, "1/64"},
        {15, 120.0f, 1837.5, "1/32T"},
        {9, 140.0f, 25200.0, "1/2T at 140"},
        {10, 100.0f, 39690.0, "1/4. at 100"},
        {11, 61.0f, 86754.1, "1/2 at 61 just fits"},
        {11, 60.0f, 87944.0, "1/2 at 60 is capped at 1994.2 ms"},
        {12, 60.0f, 87944.0, "1/2. at 60 is capped at 1994.2 ms"},
        {20, 120.0f, 1837.5, "index above the table clamps to 1/32T"},
        {-3, 120.0f, 2756.25, "index below the table clamps to 1/32"},
        {7, 15.0f, 16537.5, "a tempo of 20 or less computes with 120"},
        {7, 20.0f, 16537.5, "a tempo of 20 or less computes with 120"},
        {7, 45.0f, 44100.0, "1/8. at 45"},
    };
    for (const auto& c : cases) {
        auto delay = makeDelay(settings(c.index, c.tempo, 0.0f));
        // Single precision resolves long delays to 1/128 of a sample.
        EXPECT_NEAR(delay->delaySamples, c.samples, 2e-3 + c.samples * 1e-7) << c.why;
        std::vector<float> out(90000);
        out[0] = delay->process(1.0f);
        const float written = delay->lineL[0]; // the high-passed click as stored
        for (size_t i = 1; i < out.size(); ++i)
            out[i] = delay->process(0.0f);
        const double whole = std::floor(c.samples);
        const double frac = c.samples - whole;
        const auto onset = static_cast<size_t>(whole);
        EXPECT_EQ(test::firstNonZero(out), static_cast<long>(onset)) << c.why;
        EXPECT_NEAR(out[onset] / written, 1.0 - frac, 2e-3 + c.samples * 1e-7) << c.why;
    }
    EXPECT_NEAR(TempoDelay::noteTimeMs(12, 60.0f, 44100.0f), 1994.195f, 1e-3f);
}

// The first echo is the input itself; each later one is scaled by the feedback.
TEST(TempoDelay, FeedbackScalesOnlyLaterEchoes) {
    const size_t d = 22050; // 1/4 at 120
    std::vector<float> reference;
    for (const float feedback : {0.0f, 0.25f, 0.5f, 0.85f}) {
        auto delay = makeDelay(settings(8, 120.0f, feedback));
        const auto out = run(*delay, test::click(3 * d));
        const std::vector<float> first(out.begin() + d, out.begin() + d + 2000);
        if (reference.empty())
            reference = first;
        EXPECT_EQ(first, reference) << "feedback " << feedback;
        EXPECT_NEAR(test::peak(first), 0.997f, 0.002f);
        const float second = test::peak(out, 2 * d, 2 * d + 2000);
        if (feedback == 0.0f) {
            EXPECT_EQ(second, 0.0f);
        } else {
            // The tone filter at its brightest passes 0.66 of a click's peak.
            EXPECT_NEAR(second / test::peak(first), 0.66f * feedback, 0.01f * feedback) << "feedback " << feedback;
        }
    }
}

// The feedback low-pass smears later echoes more the darker the tone.
TEST(TempoDelay, ToneLowPassesTheFeedback) {
    const size_t d = 22050;
    float previousPeak = 0.0f;
    for (const float tone : {0.0f, 0.5f, 1.0f}) {
        auto delay = makeDelay(settings(8, 120.0f, 0.8f, tone));
        const auto out = run(*delay, test::click(2 * d + 2000));
        EXPECT_NEAR(test::peak(out, d, d + 2000), 0.997f, 0.002f) << "tone " << tone;
        const float second = test::peak(out, 2 * d, 2 * d + 2000);
        EXPECT_GT(second, previousPeak * 1.5f) << "tone " << tone;
        previousPeak = second;
    }
}

// A new note value glides over with a 1250-sample time constant, also while
// asleep; a fresh preparation jumps straight to the current time.
TEST(TempoDelay, TimeChangesGlide) {
    auto delay = makeDelay(settings(7));
    delay->refresh(settings(8));
    run(*delay, std::vector<float>(1250, 0.0f));
    EXPECT_TRUE(delay->sleeping);
    EXPECT_NEAR(delay->delaySamples, 16537.5 + 5512.5 * (1.0 - std::exp(-1.0)), 5.0);
    run(*delay, std::vector<float>(44100 * 3, 0.0f));
    // Single precision settles within about a sample of the target.
    EXPECT_NEAR(delay->delaySamples, 22050.0, 1.5);
    const auto out = run(*delay, test::click(23000));
    EXPECT_NEAR(static_cast<double>(test::firstNonZero(out)), 22050.0, 2.0);

    delay->prepare(44100.0);
    delay->refresh(settings(3));
    EXPECT_NEAR(delay->delaySamples, 7350.0, 1e-3);
}

// Echoes die out in exact zeros; once the whole line has been written with
// zeros the delay sleeps and costs next to nothing.
TEST(TempoDelay, FeedbackEndsInExactZerosAndSleeps) {
    for (const float tone : {0.0f, 1.0f}) {
        auto delay = makeDelay(settings(0, 120.0f, 0.85f, tone));
        std::vector<float> out(44100 * 10);
        long sleptAt = -1;
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = delay->process(i == 0 ? 1.0f : 0.0f);
            if (i == 44100) {
                for (const float v : delay->lineL)
                    ASSERT_EQ(v * 2048.0f, std::trunc(v * 2048.0f)) << "line off the 1/2048 grid";
            }
            if (sleptAt < 0 && delay->sleeping) {
                sleptAt = static_cast<long>(i);
                for (const float v : delay->lineL)
                    ASSERT_EQ(v, 0.0f);
                EXPECT_EQ(delay->fbLpL, 0.0f);
            }
        }
        const long last = test::lastNonZero(out);
        EXPECT_GT(last, 44100 / 2) << "tone " << tone;
        EXPECT_LT(last, 44100 * 6) << "tone " << tone;
        // After the last echo the whole line takes a pass of zeros; the input
        // filter's ring-out below one step (under a second) counts as signal too.
        EXPECT_GE(sleptAt, last + 88199) << "tone " << tone;
        EXPECT_LE(sleptAt, last + 88200 + 44100) << "tone " << tone;
    }
}

TEST(TempoDelay, IdleDelayIsAsleepAndSilent) {
    for (const bool pingPong : {false, true}) {
        auto s = settings(7, 120.0f, 0.85f);
        s.pingPong = pingPong;
        auto delay = makeDelay(s);
        EXPECT_TRUE(delay->sleeping);
        const auto silence = std::vector<float>(44100, 0.0f);
        if (pingPong) {
            const auto out = runPingPong(*delay, silence);
            EXPECT_EQ(test::lastNonZero(out.left), -1);
            EXPECT_EQ(test::lastNonZero(out.right), -1);
        } else {
            EXPECT_EQ(test::lastNonZero(run(*delay, silence)), -1);
            EXPECT_TRUE(delay->sleeping);
        }
    }
}

// Echoes alternate: left after one delay time, right after two, and so on,
// with the other side exactly silent each time. The first two echoes are the
// ones the normal mode gives, only spread over the two sides.
TEST(TempoDelay, PingPongAlternatesSides) {
    const size_t d = 22050;
    auto s = settings(8, 120.0f, 0.7f, 0.3f);
    auto normal = makeDelay(s);
    const auto mono = run(*normal, test::click(4 * d + 2000));
    s.pingPong = true;
    auto delay = makeDelay(s);
    ASSERT_TRUE(delay->pingPong);
    const auto out = runPingPong(*delay, test::click(4 * d + 2000));
    float previous = 1.0f;
    for (size_t k = 1; k <= 4; ++k) {
        const bool onLeft = k % 2 == 1;
        const float left = test::peak(out.left, k * d, k * d + 2000);
        const float right = test::peak(out.right, k * d, k * d + 2000);
        const float echo = onLeft ? left : right;
        EXPECT_EQ(onLeft ? right : left, 0.0f) << "echo " << k;
        EXPECT_GT(echo, 0.0f) << "echo " << k;
        EXPECT_LT(echo, previous) << "echo " << k;
        previous = echo;
    }
    EXPECT_EQ(test::firstNonZero(out.left), static_cast<long>(d));
    EXPECT_EQ(test::firstNonZero(out.right), static_cast<long>(2 * d));
    for (size_t i = d; i < d + 2000; ++i)
        ASSERT_EQ(out.left[i], mono[i]) << i; // the first echo is the input, unscaled
    for (size_t i = 2 * d; i < 2 * d + 2000; ++i)
        ASSERT_NEAR(out.right[i], mono[i], 2.0f / 2048.0f) << i;
}

// Switching ping-pong on starts the right line empty: what it held from an
// earlier ping-pong spell never comes out.
TEST(TempoDelay, PingPongStartsWithAnEmptyRightLine) {
    const size_t d = 22050;
    for (const bool toggled : {false, true}) {
        auto on = settings(8, 120.0f, 0.7f);
        on.pingPong = true;
        auto off = on;
        off.pingPong = false;
        auto delay = makeDelay(on);
        const auto in = test::click(3 * d);
        test::Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
        for (size_t i = 0; i < in.size(); ++i) {
            if (toggled && i == d + d / 2) {
                delay->refresh(off);
                delay->refresh(on);
            }
            delay->processPingPong(in[i], out.left[i], out.right[i]);
        }
        const float right = test::peak(out.right, 2 * d, 2 * d + 2000);
        if (toggled) {
            EXPECT_EQ(right, 0.0f);
        } else {
            EXPECT_GT(right, 0.1f);
        }
    }
    // Turning it off clears nothing: the left line's echoes carry on in the
    // normal mode, even once the input filter has long rung out.
    auto on = settings(8, 120.0f, 0.7f);
    on.pingPong = true;
    auto delay = makeDelay(on);
    runPingPong(*delay, test::click(50000));
    auto off = on;
    off.pingPong = false;
    delay->refresh(off);
    EXPECT_FALSE(delay->pingPong);
    const auto out = run(*delay, std::vector<float>(d, 0.0f));
    EXPECT_GT(test::peak(out, 3 * d - 50000, 3 * d - 50000 + 2000), 0.1f);
}

// Tempos of 20 or less sent to the engine are ignored; the delay keeps using
// the last accepted tempo, and 120 when none was ever accepted.
TEST(TempoDelayEngine, TempoAtOrBelowTwentyIsIgnored) {
    struct Case {
        std::vector<const char*> sent;
        float tempo;
    };
    const Case cases[] = {
        {{"100", "15"}, 100.0f}, {{"100", "20"}, 100.0f}, {{"100", "20.5"}, 20.5f},
        {{"15"}, 120.0f},        {{"-5"}, 120.0f},        {{"abc"}, 120.0f},
    };
    for (const auto& c : cases) {
        auto engine = test::freshEngine();
        for (const char* text : c.sent)
            EXPECT_TRUE(engine->setParameter("dly_bpm", text));
        EXPECT_EQ(engine->tempo(), c.tempo) << c.sent.back();
    }
}

// Heard through the engine with the shortest triplet ("1/64T"): the echo of a
// voice follows the accepted tempo. A tempo change glides and settles to within
// about a sample; a reset starts the delay at its time at once, where a glide
// from the default 375 ms would hold the echo back.
TEST(TempoDelayEngine, EchoTimeFollowsTheAcceptedTempo) {
    const auto settle = [](DrumEngine& e) { test::renderStereo(e, 44100 * 2); };
    struct Case {
        const char* name;
        std::function<void(DrumEngine&)> setUp;
        long lag;
    };
    const Case cases[] = {
        {"100 then 15",
         [&](DrumEngine& e) {
             e.setParameter("dly_bpm", "100");
             e.setParameter("dly_bpm", "15");
             settle(e);
         },
         1102},
        {"only 15",
         [&](DrumEngine& e) {
             e.setParameter("dly_bpm", "15");
             settle(e);
         },
         918},
        {"100 then reset",
         [](DrumEngine& e) {
             e.setParameter("dly_bpm", "100");
             e.reset();
         },
         1102},
    };
    for (const auto& c : cases) {
        test::Stereo takes[2];
        for (const int send : {0, 1}) {
            auto engine = test::freshEngine();
            test::set(*engine, "rs_dly", 127 * send);
            test::set(*engine, "dly_time", 13);
            test::set(*engine, "dly_level", 127);
            test::set(*engine, "dly_fdbk", 0);
            c.setUp(*engine);
            engine->trigger(RS, 127, 1.0f);
            takes[send] = test::renderStereo(*engine, 4000);
        }
        const long onset = test::firstNonZero(takes[0].left);
        if (onset < 0)
            GTEST_SKIP() << "the rim shot does not sound yet";
        std::vector<float> echo(takes[0].left.size());
        for (size_t i = 0; i < echo.size(); ++i)
            echo[i] = takes[1].left[i] - takes[0].left[i];
        const long echoOnset = test::firstNonZero(echo);
        EXPECT_GE(echoOnset - onset, c.lag - 2) << c.name;
        EXPECT_LE(echoOnset - onset, c.lag + 32) << c.name;
    }
}

} // namespace
} // namespace korvo
