// The loop render of the real processor: the job it starts from, the WAV file
// as sox reads it, the fold of the tails, latency at other sample rates, the
// limits, cancellation, and the live processor playing on undisturbed.
#include "BpmText.h"
#include "FactoryKits.h"
#include "FileReplace.h"
#include "KitTestSupport.h"
#include "LoopRenderTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace halden {
namespace {

using namespace test;

constexpr int kBassDrum = 0;
constexpr int kSnare = 1;
constexpr int kClaves = 9;
constexpr int kClosedHat = 13;

std::unique_ptr<KorvoProcessor> makeLive(double sampleRate = 44100.0) {
    auto processor = makeStandalone();
    processor->setRateAndBufferSizeDetails(sampleRate, 512);
    return processor;
}

void setBusyPattern(KorvoProcessor& p) {
    setLane(p, kBassDrum, 0x1111);
    setLane(p, kSnare, 0x1010);
    setLane(p, kClosedHat, 0x5555);
    setLane(p, kClaves, 0x0924);
}

halden::LoopRenderJob makeJob(KorvoProcessor& live, int bars) {
    auto job = halden::makeLoopRenderJob(live, bars);
    EXPECT_TRUE(job.has_value());
    return std::move(*job);
}

// The loop as a plain straight render folds it: the clone run through with
// its sequencer stopped after one loop of its time, then `tailLoops` loops
// more, every frame past the processor's latency added at its position
// modulo the loop. `straight` receives the unfolded first loop.
juce::AudioBuffer<float> straightFold(halden::LoopRenderJob& job, int tailLoops, juce::AudioBuffer<float>& straight) {
    auto& clone = *job.clone;
    clone.setPlayConfigDetails(0, 2, job.sampleRate, 512);
    clone.prepareToPlay(job.sampleRate, 512);
    const int latency = clone.getLatencySamples();
    const auto frames = static_cast<int>(halden::loopFrames(job.bars, job.tempo, job.sampleRate));
    juce::AudioBuffer<float> loop(2, frames);
    loop.clear();
    straight.setSize(2, frames);
    straight.clear();
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    int64_t rendered = 0;
    const int64_t total = static_cast<int64_t>(frames) * (1 + tailLoops) + latency;
    while (rendered < total) {
        if (rendered == frames)
            job.stopSequencer(clone);
        const int64_t until = rendered < frames ? frames : total;
        const auto count = static_cast<int>(std::min<int64_t>(512, until - rendered));
        block.setSize(2, count, false, false, true);
        block.clear();
        clone.processBlock(block, midi);
        for (int i = 0; i < count; ++i) {
            const int64_t position = rendered + i - latency;
            if (position < 0)
                continue;
            for (int c = 0; c < 2; ++c) {
                loop.addSample(c, static_cast<int>(position % frames), block.getSample(c, i));
                if (position < frames)
                    straight.setSample(c, static_cast<int>(position), block.getSample(c, i));
            }
        }
        rendered += count;
    }
    return loop;
}

float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max(largest, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return largest;
}

TEST(LoopRenderNames, LoopLengthAndDefaultName) {
    struct Frames {
        int bars;
        double tempo;
        double rate;
        int64_t frames;
    };
    for (const auto& c : {Frames{4, 120.0, 44100.0, 352800}, Frames{16, 30.0, 48000.0, 6144000},
                          Frames{64, 120.0, 44100.0, 5644800}, Frames{64, 30.0, 48000.0, 24576000},
                          Frames{1, 120.0, 44100.0, 88200}, Frames{1, 128.0, 44100.0, 82688}, // 82,687.5 rounds up
                          Frames{3, 97.5, 96000.0, 708923},                                   // 708,923.08
                          Frames{1, 300.0, 8000.0, 6400}, Frames{1, 120.0, 0.0, 0}, Frames{1, -120.0, 44100.0, 0}})
        EXPECT_EQ(halden::loopFrames(c.bars, c.tempo, c.rate), c.frames)
            << c.bars << " bars at " << c.tempo << " BPM and " << c.rate << " Hz";

    struct Name {
        int bars;
        double tempo;
        const char* name;
    };
    for (const auto& c :
         {Name{1, 120.0, "Korvo loop 1 bar 120 BPM.wav"}, Name{4, 97.5, "Korvo loop 4 bars 97.5 BPM.wav"},
          Name{16, 119.97, "Korvo loop 16 bars 120 BPM.wav"}, Name{2, 119.94, "Korvo loop 2 bars 119.9 BPM.wav"},
          Name{2, 30.04, "Korvo loop 2 bars 30 BPM.wav"}, Name{2, 300.0, "Korvo loop 2 bars 300 BPM.wav"}})
        EXPECT_EQ(halden::loopFileName(c.bars, c.tempo), c.name);
    EXPECT_EQ(halden::bpmText(120.5), "120.5");
    EXPECT_EQ(halden::bpmText(99.96), "100");
}

// The job takes bars limited to 1..16, the pattern's tempo, the live sample
// rate (44,100 Hz before there is one), and a clone holding the live sound
// and pattern.
TEST(LoopRenderJob, BarsTempoRateAndClone) {
    struct Case {
        int bars;
        int expected;
        const char* name;
    };
    for (const auto& c :
         {Case{0, 1, "Korvo loop 1 bar 97.5 BPM.wav"}, Case{-3, 1, "Korvo loop 1 bar 97.5 BPM.wav"},
          Case{1, 1, "Korvo loop 1 bar 97.5 BPM.wav"}, Case{4, 4, "Korvo loop 4 bars 97.5 BPM.wav"},
          Case{16, 16, "Korvo loop 16 bars 97.5 BPM.wav"}, Case{40, 16, "Korvo loop 16 bars 97.5 BPM.wav"}}) {
        SCOPED_TRACE("bars " + std::to_string(c.bars));
        auto live = makeStandalone();
        live->setBpm(97.5);
        const auto job = makeJob(*live, c.bars);
        EXPECT_EQ(job.bars, c.expected);
        EXPECT_EQ(job.defaultName, c.name);
        EXPECT_EQ(job.tempo, 97.5);
        EXPECT_EQ(job.sampleRate, 44100.0);
    }

    auto live = makeLive(48000.0);
    setBusyPattern(*live);
    live->setSwing(0.6);
    setPlain(*live, "bd_decay", 101.0f);
    auto job = makeJob(*live, 2);
    EXPECT_EQ(job.sampleRate, 48000.0);
    auto* clone = dynamic_cast<KorvoProcessor*>(job.clone.get());
    ASSERT_NE(clone, nullptr);
    const auto livePattern = live->copyPattern();
    const auto clonePattern = clone->copyPattern();
    EXPECT_EQ(clonePattern.lane, livePattern.lane);
    EXPECT_EQ(clonePattern.swing, 0.6);
    EXPECT_TRUE(clonePattern.started);
    EXPECT_TRUE(clonePattern.enabled);
    EXPECT_FALSE(livePattern.started);
    EXPECT_EQ(clone->state().getRawParameterValue("bd_decay")->load(), 101.0f);
}

// 4 bars at 120 BPM and 44,100 Hz: sox reads 352,800 frames of stereo 32-bit
// float, the samples of the render itself; the file written by the render
// thread and the bytes it hands back are the same file.
TEST(LoopRenderFile, FourBarsAt120BpmAre352800FramesOfStereoFloat) {
    TemporaryFolder temp;
    auto live = makeLive();
    setBusyPattern(*live);

    auto toFile = makeJob(*live, 4);
    toFile.target = temp.file("loop.wav");
    const auto written = renderAndWait(std::move(toFile));
    ASSERT_TRUE(written.message.isEmpty()) << written.message;
    EXPECT_EQ(written.frames, 352800);
    EXPECT_TRUE(written.wav.isEmpty());

    const auto info = soxInfo(temp.file("loop.wav"));
    EXPECT_EQ(info.channels, "2");
    EXPECT_EQ(info.rate, "44100");
    EXPECT_EQ(info.samples, "352800");
    EXPECT_EQ(info.bits, "32");
    EXPECT_EQ(info.encoding, "Floating Point PCM");

    auto again = makeJob(*live, 4);
    const auto audio = halden::renderLoopAudio(again);
    ASSERT_TRUE(audio.has_value());
    const auto exact = wavSamples(temp.file("loop.wav"));
    ASSERT_EQ(exact.getNumSamples(), 352800);
    EXPECT_EQ(largestDifference(exact, *audio), 0.0f);
    EXPECT_EQ(framesApart(soxSamples(temp.file("loop.wav")), *audio), 0);
    EXPECT_GT(audio->getMagnitude(0, 352800), 0.1f);

    const auto inMemory = renderAndWait(makeJob(*live, 4));
    ASSERT_TRUE(inMemory.message.isEmpty());
    juce::MemoryBlock fileBytes;
    ASSERT_TRUE(temp.file("loop.wav").loadFileAsData(fileBytes));
    EXPECT_TRUE(inMemory.wav == fileBytes);
    EXPECT_EQ(temp.names(), juce::StringArray("loop.wav"));
}

// A long decay on the last step goes on at the start of the loop, added to
// whatever plays there: the loop equals a straight render of one loop and its
// tail folded by hand, and the straight render alone is silent at the start.
TEST(LoopRenderFold, TailsOfTheLastStepsContinueAtTheStart) {
    struct Case {
        const char* name;
        uint64_t bassDrum;
        uint64_t claves;
        bool silentStart;
    };
    for (const auto& c :
         {Case{"bass drum on the last step", 0x8000, 0, true}, Case{"and claves on the first", 0x8000, 0x0001, false},
          Case{"every step", 0xFFFF, 0xFFFF, false}}) {
        SCOPED_TRACE(c.name);
        auto live = makeLive();
        setPlain(*live, "bd_decay", 127.0f);
        setLane(*live, kBassDrum, c.bassDrum);
        setLane(*live, kClaves, c.claves);

        auto job = makeJob(*live, 1);
        const auto loop = halden::renderLoopAudio(job);
        ASSERT_TRUE(loop.has_value());

        auto reference = makeJob(*live, 1);
        juce::AudioBuffer<float> straight;
        const auto folded = straightFold(reference, 8, straight);

        EXPECT_LT(largestDifference(*loop, folded), 1.0e-5f);
        const int firstTenth = 4410;
        EXPECT_GT(peakBetween(*loop, 0, firstTenth), 0.01f);
        if (c.silentStart) {
            EXPECT_EQ(peakBetween(straight, 0, firstTenth), 0.0f);
        }
    }
}

// With a latency of L frames (2 at 48 kHz) the first L frames are dropped:
// the loop is the processor's straight output from frame L on, and its first
// hit peaks where it peaks at 44,100 Hz, where there is no latency.
TEST(LoopRenderLatency, OutputAlignedWithThe44100HzRender) {
    auto render = [](double rate, juce::AudioBuffer<float>& straight) {
        auto live = makeLive(rate);
        setLane(*live, kClaves, 0x0001);
        auto job = makeJob(*live, 1);
        auto loop = halden::renderLoopAudio(job);
        EXPECT_TRUE(loop.has_value());

        // The same clone's output as it comes, nothing dropped.
        auto plain = makeJob(*live, 1);
        plain.clone->setPlayConfigDetails(0, 2, rate, 512);
        plain.clone->prepareToPlay(rate, 512);
        EXPECT_EQ(plain.clone->getLatencySamples(), rate == 44100.0 ? 0 : 2);
        straight.setSize(2, 4096);
        juce::MidiBuffer midi;
        for (int start = 0; start < straight.getNumSamples(); start += 512) {
            juce::AudioBuffer<float> block(straight.getArrayOfWritePointers(), 2, start, 512);
            plain.clone->processBlock(block, midi);
        }
        return loop.value_or(juce::AudioBuffer<float>());
    };
    auto peakFrame = [](const juce::AudioBuffer<float>& buffer, int frames) {
        int at = 0;
        for (int i = 0; i < frames; ++i)
            if (std::abs(buffer.getSample(0, i)) > std::abs(buffer.getSample(0, at)))
                at = i;
        return at;
    };

    juce::AudioBuffer<float> straight44, straight48;
    const auto loop44 = render(44100.0, straight44);
    const auto loop48 = render(48000.0, straight48);
    ASSERT_GT(loop44.getNumSamples(), 4096);
    ASSERT_GT(loop48.getNumSamples(), 4096);

    int apart44 = 0, apart48 = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4000; ++i) {
            apart44 += loop44.getSample(c, i) != straight44.getSample(c, i) ? 1 : 0;
            apart48 += loop48.getSample(c, i) != straight48.getSample(c, i + 2) ? 1 : 0;
        }
    EXPECT_EQ(apart44, 0);
    EXPECT_EQ(apart48, 0);

    const int peak44 = peakFrame(loop44, 2205);
    const int peak48 = peakFrame(loop48, 2400);
    EXPECT_GT(std::abs(loop44.getSample(0, peak44)), 0.1f);
    EXPECT_NEAR(peak48, peak44 * 48000.0 / 44100.0, 1.0);
}

// The loop's next round is not folded in: the downbeat of the first bar is as
// loud as that of the second at every rate, latency or not.
TEST(LoopRenderLatency, DownbeatIsNotDoubled) {
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        auto live = makeLive(rate);
        setLane(*live, kClaves, 0x0001);
        auto job = makeJob(*live, 2);
        const auto loop = halden::renderLoopAudio(job);
        ASSERT_TRUE(loop.has_value());
        const int bar = loop->getNumSamples() / 2;
        const int window = static_cast<int>(0.05 * rate);
        const float first = peakBetween(*loop, 0, window);
        const float second = peakBetween(*loop, bar, window);
        ASSERT_GT(second, 0.01f);
        EXPECT_NEAR(first / second, 1.0f, 0.05f);
    }
}

// The longest loop the export offers, 16 bars at 30 BPM and 48 kHz, is
// rendered in full; anything beyond ten minutes is refused with no file.
TEST(LoopRenderLimits, SixteenBarsAt30BpmAndBeyondTenMinutes) {
    TemporaryFolder temp;
    auto live = makeLive(48000.0);
    live->setBpm(30.0);
    setLane(*live, kBassDrum, 0x0101);

    auto longest = makeJob(*live, 40);
    EXPECT_EQ(longest.bars, 16);
    longest.target = temp.file("longest.wav");
    const auto result = renderAndWait(std::move(longest));
    ASSERT_TRUE(result.message.isEmpty());
    EXPECT_EQ(soxInfo(temp.file("longest.wav")).samples, "6144000");

    auto tooLong = makeJob(*live, 16);
    tooLong.bars = 76; // 608 seconds
    tooLong.target = temp.file("too long.wav");
    const auto refused = renderAndWait(std::move(tooLong));
    EXPECT_EQ(refused.message, halden::kCantRender);
    EXPECT_FALSE(refused.cancelled);
    EXPECT_EQ(temp.names(), juce::StringArray("longest.wav"));
}

// Cancelling ends the render after its block: no audio and no file, not even
// a temporary one. Once the owner is gone nothing is delivered at all.
TEST(LoopRenderCancel, DeliversNoAudioAndLeavesNoFile) {
    for (const bool ownerStays : {true, false}) {
        SCOPED_TRACE(ownerStays ? "owner stays" : "owner gone");
        TemporaryFolder temp;
        auto live = makeLive();
        setBusyPattern(*live);
        auto job = makeJob(*live, 4);
        job.target = temp.file("loop.wav");
        job.cancel = std::make_shared<std::atomic<int>>(0);
        auto cancel = job.cancel;
        auto alive = std::make_shared<std::atomic<bool>>(true);
        std::atomic<int> blocks{0};
        // The owner cancels while the first block renders.
        job.progress = [&blocks, cancel](double) {
            if (++blocks == 1)
                cancel->store(1);
        };
        int deliveries = 0;
        halden::LoopRenderResult delivered;

        {
            halden::LoopRenderer renderer;
            renderer.start(std::move(job), alive, [&](halden::LoopRenderResult result) {
                ++deliveries;
                delivered = std::move(result);
            });
            if (!ownerStays)
                alive->store(false);
        }
        EXPECT_EQ(blocks.load(), 1);

        if (ownerStays) {
            ASSERT_TRUE(pumpMessagesUntil([&] { return deliveries == 1; }));
            EXPECT_TRUE(delivered.cancelled);
            EXPECT_EQ(delivered.message, halden::kCantRender);
            EXPECT_TRUE(delivered.wav.isEmpty());
        } else {
            pumpMessagesFor(200);
            EXPECT_EQ(deliveries, 0);
        }
        EXPECT_TRUE(temp.names().isEmpty()) << temp.names().joinIntoString(", ");
    }
}

// A target that cannot be written is reported and leaves nothing behind; an
// existing target is replaced whole.
TEST(LoopRenderFile, WritingTheTarget) {
    TemporaryFolder temp;
    auto live = makeLive();
    setLane(*live, kClaves, 0x0101);

    auto missingFolder = makeJob(*live, 1);
    missingFolder.target = temp.file("missing").getChildFile("loop.wav");
    EXPECT_EQ(renderAndWait(std::move(missingFolder)).message, halden::kCantWriteFile);
    EXPECT_TRUE(temp.names().isEmpty());

    ASSERT_TRUE(temp.file("loop.wav").replaceWithText(juce::String::repeatedString("old ", 100000)));
    auto replacing = makeJob(*live, 1);
    replacing.target = temp.file("loop.wav");
    EXPECT_TRUE(renderAndWait(std::move(replacing)).message.isEmpty());
    EXPECT_EQ(soxInfo(temp.file("loop.wav")).samples, "88200");
    EXPECT_EQ(temp.names(), juce::StringArray("loop.wav"));
}

// The live processor plays on while a render runs: its output is the same as
// that of an identical processor that renders nothing, and its pattern and
// transport are untouched.
TEST(LoopRenderLive, LiveProcessorPlaysOnUndisturbed) {
    auto live = makeLive();
    auto twin = makeLive();
    for (auto* p : {live.get(), twin.get()}) {
        setBusyPattern(*p);
        p->prepareToPlay(44100.0, 512);
        p->play();
    }
    std::optional<halden::LoopRenderResult> delivered;
    halden::LoopRenderer renderer;
    renderer.start(makeJob(*live, 16), std::make_shared<std::atomic<bool>>(true),
                   [&delivered](halden::LoopRenderResult result) { delivered = std::move(result); });

    juce::AudioBuffer<float> a(2, 512), b(2, 512);
    juce::MidiBuffer midi;
    int differing = 0;
    int blocks = 0;
    for (; blocks < 400 || renderer.isRendering(); ++blocks) {
        live->processBlock(a, midi);
        twin->processBlock(b, midi);
        differing += largestDifference(a, b) != 0.0f ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "of " << blocks << " blocks";
    ASSERT_TRUE(pumpMessagesUntil([&] { return delivered.has_value(); }));
    EXPECT_TRUE(delivered->message.isEmpty());
    EXPECT_TRUE(live->copyPattern().started);
    EXPECT_EQ(live->copyPattern().lane, twin->copyPattern().lane);
}

// The render on two threads, a helper clone rendering part of the voices a
// few blocks ahead, is the render on one thread to the bit: every factory kit
// with a busy groove on all sixteen voices, accents, swing and sends, at the
// engine's rate and at one the processor adapts to.
TEST(LoopRenderThreads, TwoThreadsRenderTheOneThreadLoopForEveryFactoryKit) {
    const auto& kits = halden::factoryKits();
    ASSERT_GE(kits.size(), 5u);
    for (size_t kit = 0; kit < kits.size(); ++kit) {
        for (const double rate : {44100.0, 48000.0}) {
            SCOPED_TRACE(kits[kit].name + " at " + juce::String(rate));
            auto live = makeLive(rate);
            applyKitValues(*live, halden::factoryKitValues(*live, static_cast<int>(kit)));
            for (int v = 0; v < korvo::kNumVoices; ++v)
                setLane(*live, v, v % 4 == 0 ? 0x9595 : v % 4 == 1 ? 0x1212 : v % 4 == 2 ? 0x4848 : 0xBBBB);
            live->setSwing(0.58);
            setPlain(*live, "sd_rev", 90.0f);
            setPlain(*live, "ch_dly", 70.0f);
            setPlain(*live, "cy_rev", 80.0f);

            auto one = halden::makeLoopRenderJob(*live, 2, halden::kLoopMaxBars, halden::LoopThreads::One);
            auto two = halden::makeLoopRenderJob(*live, 2, halden::kLoopMaxBars, halden::LoopThreads::Two);
            ASSERT_TRUE(one.has_value() && two.has_value());
            EXPECT_EQ(one->helper, nullptr);
            ASSERT_NE(two->helper, nullptr);
            const auto alone = halden::renderLoopAudio(*one);
            const auto shared = halden::renderLoopAudio(*two);
            ASSERT_TRUE(alone.has_value() && shared.has_value());
            ASSERT_EQ(shared->getNumSamples(), alone->getNumSamples());
            EXPECT_GT(alone->getMagnitude(0, alone->getNumSamples()), 0.05f);
            int differing = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < alone->getNumSamples(); ++i)
                    differing += std::bit_cast<uint32_t>(shared->getSample(c, i)) !=
                                         std::bit_cast<uint32_t>(alone->getSample(c, i))
                                     ? 1
                                     : 0;
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace
} // namespace halden
