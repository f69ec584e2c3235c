// The sound as it was before the models were made faster, kept in
// tests/reference/: every sample of every render must stay within 1e-5 of
// its reference channel's peak (-100 dB). Each case prints its worst
// difference. The references are rendered again, and overwritten, with
// KORVO_WRITE_REFERENCE=1 in the environment: do that only for a change of
// the sound that is meant and has been listened to.
#include "ReferenceSound.h"
#include "DrumEngine.h"
#include "FactoryKits.h"
#include "FileTestSupport.h"
#include "GoldenPerformance.h"
#include "KorvoProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace halden {
namespace {

using namespace test;

constexpr double kBound = 1e-5;
constexpr char kReferenceFolder[] = KORVO_REFERENCE_DIR;
constexpr char kBusyGroove[] = KORVO_BUSY_GROOVE;

bool writingReferences() {
    const char* value = std::getenv("KORVO_WRITE_REFERENCE");
    return value != nullptr && std::string(value) == "1";
}

// Compares a render with its reference, or writes it as the reference.
void checkAgainstReference(const std::string& name, const Channels& render, int sampleRate) {
    const std::string path = std::string(kReferenceFolder) + "/" + name + ".flac";
    if (writingReferences()) {
        ASSERT_TRUE(writeReference(path, render, sampleRate)) << path;
    }
    const auto reference = readReference(path);
    ASSERT_TRUE(reference.has_value()) << "no reference at " << path;
    EXPECT_EQ(reference->sampleRate, sampleRate) << name;
    const auto difference = compareToReference(render, *reference, kBound);
    std::printf("%s: worst difference %s\n", name.c_str(), describe(difference).c_str());
    EXPECT_TRUE(difference.within) << name << ": " << describe(difference);
}

Channels channelsOf(const juce::AudioBuffer<float>& buffer) {
    Channels channels(static_cast<size_t>(buffer.getNumChannels()));
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels[static_cast<size_t>(c)].assign(buffer.getReadPointer(c),
                                                buffer.getReadPointer(c) + buffer.getNumSamples());
    return channels;
}

// The busy groove (all sixteen voices, sends, compressor) in every factory
// kit, 4 bars at 120 BPM, as korvo-render writes it.
class FactoryKitLoops : public ::testing::TestWithParam<int> {};

TEST_P(FactoryKitLoops, StayWithinTheBoundOfTheReference) {
    const int rate = GetParam();
    TemporaryFolder temp;
    const auto run = runCommand({KORVO_RENDER_TOOL, "--preset", kBusyGroove, "--kit", "all", "--bars", "4", "--rate",
                                 juce::String(rate), "--out-dir", temp.folder().getFullPathName()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const auto& kit : factoryKits()) {
        const auto file = temp.file(kit.name + " 4 bars 120 BPM.wav");
        const auto loop = wavSamples(file);
        ASSERT_EQ(loop.getNumChannels(), 2) << file.getFullPathName();
        checkAgainstReference((kit.name + " " + juce::String(rate) + " Hz").toStdString(), channelsOf(loop), rate);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FactoryKitLoops, ::testing::Values(44100, 48000));

// Every voice alone on its own output, one second from a hit, in every
// factory kit: accented (velocity 127, the default accent's gain) and soft.
TEST(VoicesAlone, StayWithinTheBoundOfTheReference) {
    constexpr int kRate = 44100;
    constexpr int kBlock = 512;
    struct Hit {
        const char* name;
        int velocity;
        float gain;
    };
    const std::array<Hit, 2> hits{{{"accent", 127, 1.5f}, {"soft", 30, 1.0f}}};
    auto processor = makeStandalone();
    const auto ids = processor->kitParameterIds();
    for (int k = 0; k < static_cast<int>(factoryKits().size()); ++k) {
        const auto values = factoryKitValues(*processor, k);
        for (const auto& hit : hits) {
            for (int first = 0; first < korvo::kNumVoices; first += 8) {
                Channels voices;
                for (int v = first; v < first + 8; ++v) {
                    auto engine = korvo::DrumEngine::create(kRate);
                    for (int i = 0; i < ids.size(); ++i)
                        engine->setParameter(ids[i].toStdString(),
                                             juce::String(values[static_cast<size_t>(i)]).toStdString());
                    engine->trigger(static_cast<unsigned>(v), hit.velocity, hit.gain);
                    std::vector<float> own(kRate), left(kBlock), right(kBlock);
                    std::array<float*, korvo::kNumVoices> outputs{};
                    for (int done = 0; done < kRate; done += kBlock) {
                        const int n = std::min(kBlock, kRate - done);
                        outputs[static_cast<size_t>(v)] = own.data() + done;
                        engine->renderMulti(left.data(), right.data(), outputs.data(), n);
                    }
                    voices.push_back(std::move(own));
                }
                const auto name = "voices " + std::to_string(first + 1) + "-" + std::to_string(first + 8) + " " +
                                  factoryKits()[static_cast<size_t>(k)].name.toStdString() + " " + hit.name;
                checkAgainstReference(name, voices, kRate);
            }
        }
    }
}

// The engine's golden performance: the mix and the two voices on their own
// outputs.
TEST(GoldenPerformance, StaysWithinTheBoundOfTheReference) {
    auto r = korvo::test::golden::renderPerformance();
    checkAgainstReference("golden performance", {r.left, r.right, r.ownA, r.ownB}, korvo::test::golden::kRate);
}

} // namespace
} // namespace halden
