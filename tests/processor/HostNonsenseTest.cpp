// The real processor under a host that misbehaves: parameter values that are
// not numbers or lie outside 0..1, changes on every sample, blocks of odd
// sizes, more channels than the layout declares, no preparation, and
// extreme sample rates. Nothing that is not a finite number may reach the
// output, and the drums still sound once the host behaves again.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace halden {
namespace {

using namespace test;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// What came out of a run: whether every sample was finite, and the peak.
struct Output {
    bool finite = true;
    float peak = 0.0f;

    void add(const juce::AudioBuffer<float>& buffer) {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i) {
                const float s = buffer.getSample(c, i);
                finite = finite && std::isfinite(s);
                if (std::isfinite(s))
                    peak = std::max(peak, std::abs(s));
            }
    }
};

// A plug-in with every lane busy and the sequencer running.
std::unique_ptr<KorvoProcessor> busyPlugin() {
    auto p = makeProcessor(juce::AudioProcessor::wrapperType_VST3, true);
    p->setMidiOutput(true);
    for (int v = 0; v < korvo::kLanes; ++v)
        p->setLane({v, 0x5555 << (v % 2), 0, 16, 3, 0x1111, 0});
    p->play();
    return p;
}

// Runs the given number of samples in blocks of the given size; before each
// block, perBlock may change the host's parameters.
template <typename PerBlock> Output run(KorvoProcessor& p, int samples, int block, int channels, PerBlock&& perBlock) {
    Output out;
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    for (int done = 0; done < samples; done += block) {
        perBlock(done);
        midi.clear();
        p.processBlock(buffer, midi);
        out.add(buffer);
    }
    return out;
}

Output run(KorvoProcessor& p, int samples, int block = 512, int channels = 2) {
    return run(p, samples, block, channels, [](int) {});
}

// Every host parameter set as a host would, without any checking.
void setEveryParameter(KorvoProcessor& p, float value) {
    for (auto* parameter : p.getParameters())
        parameter->setValue(value);
}

void setEveryParameterToDefault(KorvoProcessor& p) {
    for (auto* parameter : p.getParameters())
        parameter->setValue(parameter->getDefaultValue());
}

// The drums sound when each voice is pressed in turn.
float auditionPeak(KorvoProcessor& p, double rate) {
    Output out;
    for (int v = 0; v < korvo::kNumVoices; ++v) {
        p.audition(v);
        out.add([&] {
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            for (int i = 0; i < static_cast<int>(rate * 0.05) / 512 + 1; ++i)
                p.processBlock(buffer, midi);
            return buffer;
        }());
    }
    return out.peak;
}

TEST(HostNonsense, ParameterValuesOutsideTheirRangeNeverReachTheOutput) {
    const float values[] = {kNaN, kInf, -kInf, -1.0f, 2.0f, 1.0e30f, -1.0e30f, 1.0e-40f};
    for (const float value : values) {
        SCOPED_TRACE(value);
        auto p = busyPlugin();
        p->prepareToPlay(48000.0, 512);
        setEveryParameter(*p, value);
        const auto during = run(*p, 48000);
        EXPECT_TRUE(during.finite);

        // Once the host sends sense again the drums sound as before.
        setEveryParameterToDefault(*p);
        const auto after = run(*p, 48000);
        EXPECT_TRUE(after.finite);
        EXPECT_GT(after.peak, 0.01f);
        EXPECT_LT(after.peak, 8.0f);
    }
}

TEST(HostNonsense, ParameterChangesOnEverySampleStayFinite) {
    // One-sample blocks, each after a change to several parameters, with a
    // nonsense value now and then.
    auto p = busyPlugin();
    p->prepareToPlay(44100.0, 512);
    const auto& parameters = p->getParameters();
    juce::Random random(17);
    const auto out = run(*p, 44100, 1, 2, [&](int sample) {
        for (int k = 0; k < 8; ++k) {
            auto* parameter = parameters[random.nextInt(parameters.size())];
            const int pick = random.nextInt(20);
            parameter->setValue(pick == 0 ? kNaN : pick == 1 ? kInf : pick == 2 ? -0.5f : random.nextFloat());
        }
        if (sample % 4096 == 0)
            setEveryParameterToDefault(*p);
    });
    EXPECT_TRUE(out.finite);

    setEveryParameterToDefault(*p);
    EXPECT_GT(auditionPeak(*p, 44100.0), 0.01f);
}

TEST(HostNonsense, BlockSizesAndChannelCountsTheHostDidNotAnnounce) {
    struct Case {
        const char* what;
        bool prepared;
        int block;
        int extraChannels;
        bool sounds;
    };
    const Case cases[] = {
        {"empty blocks", true, 0, 0, false},
        {"one-sample blocks", true, 1, 0, true},
        {"blocks 16 times the prepared size", true, 8192, 0, true},
        {"more channels than declared", true, 512, 6, true},
        {"large blocks with more channels", true, 8192, 6, true},
        {"before preparation, empty", false, 0, 0, false},
        {"before preparation, one sample", false, 1, 0, false},
        {"before preparation, large", false, 8192, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = busyPlugin();
        if (c.prepared)
            p->prepareToPlay(44100.0, 512);
        const int channels = p->getTotalNumOutputChannels() + c.extraChannels;
        // Empty blocks are counted as blocks; the others cover a second.
        const int samples = c.block == 0 ? 100 : 44100;
        Output out;
        juce::AudioBuffer<float> buffer(channels, c.block);
        juce::MidiBuffer midi;
        for (int done = 0; done < samples; done += std::max(c.block, 1)) {
            midi.clear();
            p->processBlock(buffer, midi);
            out.add(buffer);
        }
        EXPECT_TRUE(out.finite);
        if (c.sounds)
            EXPECT_GT(out.peak, 0.01f);
        else
            EXPECT_EQ(out.peak, 0.0f);

        // A normal block afterwards still plays.
        if (!c.prepared)
            p->prepareToPlay(44100.0, 512);
        const auto after = run(*p, 44100);
        EXPECT_TRUE(after.finite);
        EXPECT_GT(after.peak, 0.01f);
    }
}

TEST(HostNonsense, ExtremeSampleRatesPlayFiniteSound) {
    for (const double rate : {8000.0, 22050.0, 192000.0, 384000.0}) {
        SCOPED_TRACE(rate);
        auto p = busyPlugin();
        p->prepareToPlay(rate, 512);
        const auto out = run(*p, static_cast<int>(rate));
        EXPECT_TRUE(out.finite);
        EXPECT_GT(out.peak, 0.01f);
        EXPECT_LT(out.peak, 8.0f);
        EXPECT_GT(auditionPeak(*p, rate), 0.01f);

        // A rate change on the fly, as a host may do between runs.
        p->releaseResources();
        p->prepareToPlay(rate == 8000.0 ? 384000.0 : 8000.0, 64);
        const auto changed = run(*p, 8000, 64);
        EXPECT_TRUE(changed.finite);
    }
}

} // namespace
} // namespace halden
