#include "Taus88.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace korvo {
namespace {

using namespace test;

TEST(Taus88, FirstDrawsForAKnownSeed) {
    Taus88 noise;
    noise.seed(0x42171a67u, 0xb06aa4d2u, 0x6490b80fu);
    const float expected[] = {-0.945183515548706f,  -0.9318718910217285f, 0.150101900100708f,
                              0.33693575859069824f, 0.8782179355621338f,  -0.24993538856506348f};
    for (const float e : expected)
        EXPECT_EQ(noise.next(), e);
}

TEST(Taus88, DrawsAreUniformOnMinusOneToOne) {
    Taus88 noise;
    noise.seed(0x4217d2a3u, 0xb06a6c16u, 0x649070cbu);
    std::array<int, 8> bins{};
    const int n = 80000;
    for (int i = 0; i < n; ++i) {
        const float x = noise.next();
        ASSERT_GE(x, -1.0f);
        ASSERT_LT(x, 1.0f);
        ++bins[static_cast<size_t>((x + 1.0f) * 4.0f)];
    }
    for (const int b : bins)
        EXPECT_NEAR(b, n / 8, n / 80);
}

// Level at which a model's output counts as quiet, as it reaches the engine's
// output: the model threshold through voice scale, level, gain and volume.
double quietLevel(const DrumEngine& engine, int voice) {
    return 3.2e-5 * DrumEngine::kVoiceScales[static_cast<size_t>(voice)] * converted(engine, keyOf(voice, "_level")) *
           engine.channel(voice).gain * converted(engine, "volume");
}

TEST(VoiceLifecycle, EachVoiceFallsIdleAfterItsRunOfQuietSamples) {
    struct Case {
        int voice;
        size_t quietRun;
    };
    const Case cases[] = {{BD, 401}, {SD, 401}, {LT, 401}, {MT, 401}, {HT, 401}, {LC, 401},
                          {MC, 401}, {HC, 401}, {CL, 301}, {MA, 301}, {CP, 401}};
    for (const auto& c : cases) {
        auto engine = freshEngine();
        engine->trigger(static_cast<unsigned>(c.voice), 127, 1.0f);
        const auto x = renderUntilIdle(*engine, c.voice, samplesOf(20.0));
        ASSERT_FALSE(engine->isSounding(c.voice)) << c.voice;
        ASSERT_GT(x.size(), c.quietRun) << c.voice;
        const double quiet = quietLevel(*engine, c.voice);
        for (size_t i = x.size() - c.quietRun; i < x.size(); ++i)
            ASSERT_LE(std::fabs(x[i]), quiet * 1.0001) << c.voice << " at " << i;
        EXPECT_GT(std::fabs(x[x.size() - c.quietRun - 1]), quiet * 0.9999) << c.voice;

        // Idle voices cost nothing and output nothing.
        const auto after = renderLeft(*engine, 1000);
        EXPECT_EQ(peak(after, 0, after.size()), 0.0) << c.voice;
    }
}

TEST(VoiceLifecycle, RimShotSoundsUntilItsEnvelopeEndsThen201QuietSamples) {
    for (const int rawDecay : {0, 40, 127}) {
        auto engine = engineWith({{"rs_decay", rawDecay}});
        const double segment = 9.12 * converted(*engine, "rs_decay"); // seconds
        engine->trigger(RS, 127, 1.0f);
        const auto x = renderUntilIdle(*engine, RS, samplesOf(20.0));
        ASSERT_FALSE(engine->isSounding(RS));
        // The envelope runs at one step per 64 samples.
        const double envelopeEnd = segment * kRate;
        EXPECT_GT(static_cast<double>(x.size()), envelopeEnd + 201.0 - 64.0) << rawDecay;
        EXPECT_LE(static_cast<double>(x.size()), envelopeEnd + 201.0) << rawDecay;
        const double quiet = quietLevel(*engine, RS);
        for (size_t i = x.size() - 201; i < x.size(); ++i)
            ASSERT_LE(std::fabs(x[i]), quiet * 1.0001) << rawDecay;
    }
}

// A hit replayed long after the previous one died away sounds the same unless
// the voice draws noise, whose generator has moved on.
TEST(VoiceLifecycle, OnlyNoiseVoicesDifferFromHitToHit) {
    struct Case {
        int voice;
        std::vector<Setting> settings;
        bool noisy;
    };
    const Case cases[] = {
        {BD, {}, false},
        {SD, {{"sd_snappy", 0}}, false},
        {SD, {{"sd_snappy", 127}}, true},
        {LT, {}, true},
        {MT, {}, true},
        {HT, {}, true},
        {LC, {}, false},
        {MC, {}, false},
        {HC, {}, false},
        {RS, {}, true},
        {CL, {}, false},
        {MA, {}, true},
        {CP, {}, true},
    };
    for (const auto& c : cases) {
        const size_t n = samplesOf(0.2);
        const auto first = hit(c.voice, n, c.settings);
        auto engine = engineWith(c.settings);
        engine->trigger(static_cast<unsigned>(c.voice), 127, 1.0f);
        renderUntilIdle(*engine, c.voice, samplesOf(20.0));
        renderLeft(*engine, 1000);
        engine->trigger(static_cast<unsigned>(c.voice), 127, 1.0f);
        const auto again = renderLeft(*engine, n);
        const double change = rms(difference(first, again), 0, n) / rms(first, 0, n);
        if (c.noisy)
            EXPECT_GT(change, 0.02) << c.voice;
        else
            EXPECT_LT(change, 0.001) << c.voice;
    }
}

// Voices that keep their resonator memories carry the ringing through a
// retrigger: the new hit is the fresh hit plus the ring going on, and where
// the ring is slow against the sample rate there is no step in the waveform.
TEST(VoiceLifecycle, RetriggerContinuesTheRinging) {
    struct Case {
        int voice;
        std::vector<Setting> settings;
        size_t from, to; // where to look for a loud moment of the ring
        bool smooth;     // slow against the sample rate: test for a step
    };
    const Case cases[] = {{BD, {}, 1000, 2000, true},
                          {SD, {{"sd_snappy", 0}}, 1000, 2000, false},
                          {LT, {}, 1000, 2000, true},
                          {HC, {}, 1000, 2000, true},
                          {CL, {}, 100, 300, false}};
    for (const auto& c : cases) {
        const size_t n = 4000, look = 32;
        const auto fresh = hit(c.voice, n, c.settings);
        // Retrigger just after the loudest sample in the window.
        size_t top = c.from;
        for (size_t i = c.from; i < c.to; ++i)
            if (std::fabs(fresh[i]) > std::fabs(fresh[top]))
                top = i;

        auto engine = engineWith(c.settings);
        engine->trigger(static_cast<unsigned>(c.voice), 127, 1.0f);
        renderLeft(*engine, top + 1);
        engine->trigger(static_cast<unsigned>(c.voice), 127, 1.0f);
        const auto again = renderLeft(*engine, n);

        // What the new hit adds to the fresh one follows the old ring.
        double dot = 0.0, rr = 0.0, aa = 0.0;
        for (size_t i = 0; i < look; ++i) {
            const double added = static_cast<double>(again[i]) - fresh[i];
            const double ring = fresh[top + 1 + i];
            dot += added * ring;
            rr += ring * ring;
            aa += added * added;
        }
        EXPECT_GT(dot / std::sqrt(rr * aa), 0.95) << c.voice;
        EXPECT_NEAR(std::sqrt(aa / rr), 1.0, 0.25) << c.voice;

        if (c.smooth) {
            double naturalStep = 0.0;
            for (size_t i = c.from; i <= top; ++i)
                naturalStep = std::max(naturalStep, static_cast<double>(std::fabs(fresh[i] - fresh[i - 1])));
            const double allowed = naturalStep + 2.0 * std::fabs(fresh[0]);
            EXPECT_LE(std::fabs(again[0] - fresh[top]), allowed) << c.voice;
            // A restart from silence would step by the whole ring.
            EXPECT_GT(std::fabs(fresh[top]), 4.0 * allowed) << c.voice;
        }
    }
}

TEST(VoiceLifecycle, RenderingIsDeterministic) {
    auto play = [](DrumEngine& engine) {
        set(engine, "bd_tune", 90);
        set(engine, "sd_decay", 20);
        set(engine, "lt_tune", 10);
        set(engine, "cl_decay", 127);
        set(engine, "ma_attack", 100);
        set(engine, "cp_tune", 30);
        std::vector<float> out;
        for (int v = BD; v <= CP; ++v) {
            engine.trigger(static_cast<unsigned>(v), 40 + 7 * v, v % 3 == 0 ? 1.5f : 1.0f);
            const auto s = renderStereo(engine, 1500);
            out.insert(out.end(), s.left.begin(), s.left.end());
            out.insert(out.end(), s.right.begin(), s.right.end());
        }
        const auto tail = renderStereo(engine, 44100);
        out.insert(out.end(), tail.left.begin(), tail.left.end());
        return out;
    };
    auto a = freshEngine();
    auto b = freshEngine();
    const auto first = play(*a);
    EXPECT_EQ(first, play(*b));
    EXPECT_GT(peak(first, 0, first.size()), 0.1);
    // Preparing a used engine again clears every memory and noise generator.
    a->prepare(44100.0f);
    EXPECT_EQ(first, play(*a));
}

} // namespace
} // namespace korvo
