// The parts of the mix: every voice's panned dry signal and the reverb's and
// delay's returns. Writing them must not move a bit of the mix, and without
// the master drive and compressor they add up to it.
#include "MixParts.h"
#include "EngineTestSupport.h"
#include "RateAdaptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace korvo {
namespace {

constexpr int kLength = 3 * 44100;
// Odd block lengths, one longer than the engine's span.
constexpr std::array<int, 5> kBlocks{512, 37, DrumEngine::kSpan + 100, 1, 300};

struct Setting {
    const char* name;
    bool pingPong;
    bool compressor;
    bool masterDrive;
    double rate;
};

void setUp(DrumEngine& engine, const Setting& setting) {
    for (int v = 0; v < kNumVoices; ++v) {
        const std::string prefix(kVoiceIds[static_cast<size_t>(v)]);
        test::set(engine, prefix + "_pan", (v * 37) % 128);
        test::set(engine, prefix + "_rev", 20 + (v * 29) % 100);
        test::set(engine, prefix + "_dly", 10 + (v * 41) % 100);
        if (v % 3 == 0) {
            test::set(engine, prefix + "_drive", 30 + 5 * v);
            test::set(engine, prefix + "_dist_type", 1 + v % 6);
        }
    }
    test::set(engine, "dly_pp", setting.pingPong ? 1 : 0);
    test::set(engine, "dly_fdbk", 90);
    test::set(engine, "rev_decay", 110);
    test::set(engine, "comp", setting.compressor ? 90 : 0);
    test::set(engine, "master_dist", setting.masterDrive ? 2 : 0);
    test::set(engine, "master_drive", setting.masterDrive ? 80 : 0);
    test::set(engine, "volume", 90);
}

struct Render {
    std::vector<float> left, right;
    std::vector<std::vector<float>> parts; // empty when rendered without them
};

// Every voice struck twice, the second round while the first still rings,
// then the tails; at 44.1 kHz straight into the engine, otherwise through
// the rate adaptor.
Render render(const Setting& setting, bool withParts) {
    auto engine = test::freshEngine();
    setUp(*engine, setting);
    RateAdaptor adaptor;
    adaptor.prepare(setting.rate);
    Render r{std::vector<float>(kLength), std::vector<float>(kLength), {}};
    if (withParts)
        r.parts.assign(kPartChannels, std::vector<float>(kLength));
    int pos = 0;
    size_t block = 0;
    while (pos < kLength) {
        for (int v = 0; v < kNumVoices; ++v)
            if (pos == 0 || (pos <= 20000 + 900 * v && 20000 + 900 * v < pos + 512))
                engine->trigger(static_cast<unsigned>(v), 60 + 4 * v, 1.0f);
        const int n = std::min(kBlocks[block++ % kBlocks.size()], kLength - pos);
        std::array<float*, kPartChannels> parts{};
        for (size_t c = 0; c < r.parts.size(); ++c)
            parts[c] = r.parts[c].data() + pos;
        float* const* partsArgument = withParts ? parts.data() : nullptr;
        if (setting.rate == 44100.0)
            engine->renderMulti(r.left.data() + pos, r.right.data() + pos, nullptr, partsArgument, n);
        else
            adaptor.render(*engine, r.left.data() + pos, r.right.data() + pos, nullptr, partsArgument, n);
        pos += n;
    }
    return r;
}

float peakOf(const std::vector<float>& x) {
    float peak = 0.0f;
    for (const float s : x)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

const Setting kSettings[] = {
    {"plain delay", false, false, false, 44100.0},
    {"ping-pong delay", true, false, false, 44100.0},
    {"at 48 kHz", true, false, false, 48000.0},
    {"with the compressor", false, true, false, 44100.0},
    {"with the master drive", true, false, true, 96000.0},
};

TEST(MixParts, WritingThePartsLeavesTheMixUnchanged) {
    for (const auto& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        const auto plain = render(setting, false);
        const auto withParts = render(setting, true);
        EXPECT_EQ(plain.left, withParts.left);
        EXPECT_EQ(plain.right, withParts.right);
    }
}

TEST(MixParts, WithoutTheMasterSectionThePartsAddUpToTheMix) {
    for (const auto& setting : kSettings) {
        if (setting.compressor || setting.masterDrive)
            continue;
        SCOPED_TRACE(setting.name);
        const auto r = render(setting, true);
        const float peak = std::max(peakOf(r.left), peakOf(r.right));
        ASSERT_GT(peak, 0.1f);
        double worst = 0.0;
        for (int side = 0; side < 2; ++side) {
            const auto& mix = side == 0 ? r.left : r.right;
            for (size_t i = 0; i < mix.size(); ++i) {
                double sum = 0.0;
                for (size_t c = static_cast<size_t>(side); c < r.parts.size(); c += 2)
                    sum += r.parts[c][i];
                worst = std::max(worst, std::fabs(sum - mix[i]));
            }
        }
        std::printf("%s: worst difference %.3g of a peak of %.3f\n", setting.name, worst, static_cast<double>(peak));
        // Float rounding alone: far below anything audible.
        EXPECT_LT(worst, 1.0e-6 * peak) << "worst difference " << worst << " at peak " << peak;
        // Every part carries its share: each voice (on the side its pan
        // gives it), the reverb and the delay.
        for (size_t c = 0; c < r.parts.size(); c += 2)
            EXPECT_GT(std::max(peakOf(r.parts[c]), peakOf(r.parts[c + 1])), 1.0e-4f) << "pair " << c / 2;
    }
}

} // namespace
} // namespace korvo
