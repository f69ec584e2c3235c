/*
 * Times processBlock while the sequencer plays a dense pattern, as a percentage of the block's
 * duration. The lanes, swing and fills are set before play, outside the timed loop.
 */
#include "KorvoProcessor.h"

#include <benchmark/benchmark.h>

namespace halden {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// A busy pattern: every lane active with accents, swing and fills every 4 bars.
void BM_ProcessBlockBusyPattern(benchmark::State& state) {
    KorvoProcessor processor;
    processor.prepareToPlay(kRate, kBlock);
    // Lanes 0, 3, 6 and so on have all sixteen steps set (0xFFFF); the others have every second
    // step (0x5555).
    for (int v = 0; v < korvo::kLanes; ++v)
        processor.setLane({v, v % 3 == 0 ? 0xFFFF : 0x5555, 0, 16, 3, 0x1111, 0, juce::var(), 0xF0F0, 0x1010});
    processor.setSwing(0.62);
    processor.setFillEvery(4);
    processor.play();
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    for (auto _ : state) {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["budget_%"] = benchmark::Counter(
        (kBlock / kRate) / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessBlockBusyPattern);

} // namespace
} // namespace halden
