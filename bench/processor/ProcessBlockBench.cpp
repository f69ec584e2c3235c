/*
 * Times processBlock on a freshly prepared processor that was never told to play, and reports the
 * cost as a share of real time.
 */
#include "KorvoProcessor.h"

#include <benchmark/benchmark.h>

namespace halden {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Reports the share of the block's real-time budget one block costs, in percent.
void reportBudgetShare(benchmark::State& state) {
    // 512 samples at 48 kHz last 10.67 ms. A block that takes 0.1067 ms to compute therefore reads
    // as 1.
    const double budgetSeconds = kBlock / kRate;
    state.counters["budget_%"] = benchmark::Counter(
        budgetSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ProcessBlockIdle(benchmark::State& state) {
    KorvoProcessor processor;
    processor.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    for (auto _ : state) {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    reportBudgetShare(state);
}
BENCHMARK(BM_ProcessBlockIdle);

} // namespace
} // namespace halden
