/*
 * Drives processBlock directly with pad presses and checks the audio, the reported latency and the
 * values a display would read. A press made with audition waits until the next block, where it
 * becomes a hit unless the voice is muted. prepareToPlay has to come first, or the block is
 * silent. takeHitMask and takePeakLevel clear what they return, so each reading covers the time
 * since the last one.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

using namespace test;

constexpr int kBlock = 512;

// Without preparation the block must still overwrite what the host left in the buffer and drop
// incoming MIDI, or old audio and notes would pass through.
TEST(ProcessBlock, SilentAndMidiFreeBeforePreparation) {
    auto p = makeStandalone();
    juce::AudioBuffer<float> buffer(2, kBlock);
    // A new buffer's samples are undefined, so they are zeroed before one leftover sample is
    // planted.
    buffer.applyGain(0.0f);
    buffer.setSample(0, 5, 0.7f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(10, 36, 1.0f), 0);
    p->audition(0);
    p->processBlock(buffer, midi);
    EXPECT_EQ(peakOf(buffer, 0), 0.0f);
    EXPECT_EQ(peakOf(buffer, 1), 0.0f);
    EXPECT_TRUE(midi.isEmpty());
}

// Latency is counted in samples at the device rate. It is 0 at 44100, where no rate conversion is
// needed, and a rate of 0 is accepted and reports 0 too.
TEST(ProcessBlock, LatencyFollowsTheDeviceRate) {
    const std::pair<double, int> cases[] = {{44100.0, 0}, {48000.0, 2}, {96000.0, 3}, {22050.0, 1}, {0.0, 0}};
    for (const auto& [rate, latency] : cases) {
        auto p = makeStandalone();
        p->prepareToPlay(rate, kBlock);
        EXPECT_EQ(p->getLatencySamples(), latency) << rate;
    }
}

TEST(ProcessBlock, PadPressPlaysUnlessMuted) {
    auto p = makeStandalone();
    p->prepareToPlay(44100.0, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;

    setPlain(*p, "mute_mt", 1.0f);
    p->audition(3);
    p->processBlock(buffer, midi);
    EXPECT_EQ(p->takeHitMask(), 0u);
    EXPECT_EQ(peakOf(buffer, 0), 0.0f);

    p->audition(0);
    p->processBlock(buffer, midi);
    EXPECT_EQ(p->takeHitMask(), 1u);
    EXPECT_GT(peakOf(buffer, 0), 0.01f);
    // The first reading took the hit, so the same press is not reported twice.
    EXPECT_EQ(p->takeHitMask(), 0u);
}

TEST(ProcessBlock, PeakIsReadThenCleared) {
    auto p = makeStandalone();
    p->prepareToPlay(44100.0, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    p->audition(0);
    p->processBlock(buffer, midi);
    // The level is the louder of the two sides. Exact equality holds because just one block was
    // rendered since the start.
    const float expected = juce::jmax(peakOf(buffer, 0), peakOf(buffer, 1));
    ASSERT_GT(expected, 0.0f);
    EXPECT_EQ(p->takePeakLevel(), expected);
    EXPECT_EQ(p->takePeakLevel(), 0.0f);
}

TEST(ProcessBlock, ExtraMainChannelsRepeatLeftAndRight) {
    auto p = makeStandalone();
    p->prepareToPlay(44100.0, kBlock);
    setPlain(*p, "bd_pan", 20.0f); // make the sides differ
    juce::AudioBuffer<float> buffer(4, kBlock);
    juce::MidiBuffer midi;
    p->audition(0);
    p->processBlock(buffer, midi);
    ASSERT_GT(peakOf(buffer, 0), 0.0f);
    // With equal sides, copying left into both extra channels would pass unnoticed.
    ASSERT_NE(peakOf(buffer, 0), peakOf(buffer, 1));
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_EQ(buffer.getSample(2, i), buffer.getSample(0, i));
        ASSERT_EQ(buffer.getSample(3, i), buffer.getSample(1, i));
    }
}

// Both processors get the same calls, so their renders can be compared sample by sample. With the
// right side silent, the average is half of left, which tells it apart from a sum or a plain copy
// of left, both of which would give the full value.
TEST(ProcessBlock, MonoOutputIsTheAverageOfBothSides) {
    auto stereo = makeStandalone();
    auto mono = makeStandalone();
    for (auto* p : {stereo.get(), mono.get()}) {
        p->prepareToPlay(44100.0, kBlock);
        setPlain(*p, "bd_pan", 0.0f); // left only: mono is half of it
        p->audition(0);
    }
    juce::AudioBuffer<float> two(2, kBlock), one(1, kBlock);
    juce::MidiBuffer midi;
    stereo->processBlock(two, midi);
    mono->processBlock(one, midi);
    ASSERT_GT(peakOf(two, 0), 0.0f);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_FLOAT_EQ(one.getSample(0, i), (two.getSample(0, i) + two.getSample(1, i)) * 0.5f);
}

// Voice 0 is still ringing and the press of voice 1 is still waiting when reset is called, so
// silence in the next block shows that both are gone.
TEST(ProcessBlock, ResetSilencesAndForgetsPadPresses) {
    auto p = makeStandalone();
    p->prepareToPlay(44100.0, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    p->audition(0);
    p->processBlock(buffer, midi);
    ASSERT_GT(peakOf(buffer, 0), 0.0f);
    p->audition(1);
    p->reset();
    p->processBlock(buffer, midi);
    EXPECT_EQ(peakOf(buffer, 0), 0.0f);
}

// The waiting press is still taken and counted in a block of no samples, so the mask reads 1
// although there is no audio to hold it.
TEST(ProcessBlock, ZeroLengthBlockRendersNothing) {
    auto p = makeStandalone();
    p->prepareToPlay(44100.0, kBlock);
    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
    p->audition(0);
    p->processBlock(empty, midi);
    EXPECT_EQ(p->takeHitMask(), 1u);
}

} // namespace
} // namespace halden
