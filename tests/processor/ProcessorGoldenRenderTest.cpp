// A fixed busy performance through the whole processor: the sequencer, MIDI
// input, every sound parameter changing between blocks, mutes, a tempo
// change and the rate adaptor at 48 kHz. Its output must not change by a
// single bit when the way parameters reach the engine is restructured.
//
// A change that moves the sound must keep every render within the bound of
// the stored references (tests/tools/ReferenceSoundTest.cpp); then record
// the new value printed by the failing test.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>

namespace halden {
namespace {

using namespace test;

TEST(ProcessorGoldenRender, BusyPerformanceIsUnchanged) {
    constexpr double kRate = 48000.0;
    constexpr int kSoundParameters = 149;
    constexpr std::array<int, 8> kBlocks = {512, 64, 1, 333, 128, 17, 1024, 7};
    auto p = makeStandalone();
    p->prepareToPlay(kRate, 1024);

    korvo::Pattern pattern;
    for (size_t v = 0; v < korvo::kLanes; ++v) {
        pattern.lane[v] = 0x9249249249249249ull >> v | 0x0101010101010101ull << (v % 8);
        pattern.accent[v] = pattern.lane[v] & 0x1111111111111111ull;
        pattern.length[v] = 16 + static_cast<int32_t>(v % 5) * 7 - 9;
        pattern.rate[v] = static_cast<int32_t>(v % 6);
        for (size_t s = 0; s < pattern.vel[v].size(); ++s)
            pattern.vel[v][s] = static_cast<uint8_t>(30 + (v * 13 + s * 7) % 97);
    }
    pattern.bpm = 128.0;
    pattern.swing = 0.6;
    pattern.accentAmount = 0.7;
    p->setPattern(pattern);
    p->play();

    const auto& parameters = p->getParameters();
    juce::AudioBuffer<float> buffer(2, 1024);
    uint64_t hash = 1469598103934665603ull;
    float peak = 0.0f;
    int64_t done = 0;
    for (int b = 0; done < static_cast<int64_t>(kRate * 4.0); ++b) {
        const int n = kBlocks[static_cast<size_t>(b) % kBlocks.size()];
        if (b % 3 == 0) {
            auto* parameter = parameters[(b * 37) % kSoundParameters];
            parameter->setValueNotifyingHost(static_cast<float>((b * 53) % 128) / 127.0f);
        }
        if (b % 40 == 20)
            parameters[kSoundParameters + (b / 40) % 16]->setValueNotifyingHost(b % 80 == 20 ? 1.0f : 0.0f);
        if (b == 300)
            p->setBpm(97.0);
        juce::MidiBuffer midi;
        if (b % 11 == 5)
            midi.addEvent(juce::MidiMessage::noteOn(1, 36 + b % 16, static_cast<juce::uint8>(20 + b % 100)), n / 2);
        buffer.setSize(2, n, false, false, true);
        p->processBlock(buffer, midi);
        peak = std::max(peak, std::max(peakOf(buffer, 0), peakOf(buffer, 1)));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i) {
                hash ^= std::bit_cast<uint32_t>(buffer.getSample(c, i));
                hash *= 1099511628211ull;
            }
        done += n;
    }
    std::printf("output hash 0x%016llx\n", static_cast<unsigned long long>(hash));
    EXPECT_GT(peak, 0.1f) << "the performance is heard";
    EXPECT_EQ(hash, 0xfaf1313d98c74ac2ull);
}

} // namespace
} // namespace halden
