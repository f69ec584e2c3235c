#include "KorvoProcessor.h"
#include "Sequencer.h"

#include <benchmark/benchmark.h>

namespace halden {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Each iteration's time as a percentage of the time a block of this many
// samples lasts.
void reportBudget(benchmark::State& state, int block) {
    state.counters["budget_%"] = benchmark::Counter(
        (block / kRate) / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A busy pattern: every lane active with accents, swing and fills every 4 bars.
void BM_ProcessBlockBusyPattern(benchmark::State& state) {
    KorvoProcessor processor;
    processor.prepareToPlay(kRate, kBlock);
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
    reportBudget(state, kBlock);
}
BENCHMARK(BM_ProcessBlockBusyPattern);

// Every step of every lane on, with four repeats each, moved early and late
// in turn, a chance of 70 % and fills every other bar whose steps repeat too.
korvo::Pattern allRepeatsPattern() {
    korvo::Pattern p;
    for (size_t v = 0; v < static_cast<size_t>(korvo::kLanes); ++v) {
        p.lane[v] = 0xFFFF;
        p.fill[v] = 0xFFFF;
        for (size_t s = 0; s < static_cast<size_t>(korvo::kMaxSteps); ++s)
            p.detail[v][s] = {70, korvo::kConditionAlways, static_cast<int8_t>(s % 2 ? 30 : -30), 4};
        for (auto& d : p.filldetail[v])
            d = {70, korvo::kConditionAlways, 30, 4};
        p.repeatFade[v] = 60;
    }
    p.swing = 0.6;
    return p;
}

constexpr int kSmallBlock = 64;

// The sequencer's own work for that pattern: 64-sample blocks at 48 kHz,
// each cut into pieces at every hit.
void BM_SequencerAllRepeats(benchmark::State& state) {
    auto pattern = allRepeatsPattern();
    pattern.started = true;
    korvo::Sequencer sequencer;
    int hits = 0;
    for (auto _ : state) {
        sequencer.beginBlock(pattern, kRate, {}, 2, false);
        sequencer.renderStretch(
            pattern, 0, kSmallBlock, [&hits](const korvo::Sequencer::StepTrigger&) { ++hits; },
            [](int offset, int length) { benchmark::DoNotOptimize(offset + length); });
    }
    benchmark::DoNotOptimize(hits);
    reportBudget(state, kSmallBlock);
}
BENCHMARK(BM_SequencerAllRepeats);

// The whole block for the same pattern, voices and effects included.
void BM_ProcessBlockAllRepeats(benchmark::State& state) {
    KorvoProcessor processor;
    processor.prepareToPlay(kRate, kSmallBlock);
    processor.setPattern(allRepeatsPattern());
    processor.setFillEvery(2);
    processor.play();
    juce::AudioBuffer<float> buffer(2, kSmallBlock);
    juce::MidiBuffer midi;
    for (auto _ : state) {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    reportBudget(state, kSmallBlock);
}
BENCHMARK(BM_ProcessBlockAllRepeats);

} // namespace
} // namespace halden
