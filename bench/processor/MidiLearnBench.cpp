#include "KorvoProcessor.h"

#include <benchmark/benchmark.h>

namespace halden {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void reportBudget(benchmark::State& state) {
    state.counters["budget_%"] = benchmark::Counter(
        (kBlock / kRate) / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A full map: 128 controls, a relative encoder on each of 16 channels' first
// eight sound parameters. With arg 0 the map stays empty.
korvo::MidiLearnMap fullMap() {
    korvo::MidiLearnMap map;
    for (int i = 0; i < korvo::kMaxMappings; ++i)
        map.learn({static_cast<uint8_t>(i / 8),
                   korvo::LearnInput::relativeTwos,
                   static_cast<uint8_t>(1 + i % 8),
                   {korvo::LearnAction::parameter, static_cast<uint8_t>(i)}});
    return map;
}

// A controller flood of about 10,000 messages a second (107 a block), all on
// learned controls when the map is full, beside a busy pattern.
void BM_ProcessBlockControllerFlood(benchmark::State& state) {
    KorvoProcessor processor;
    processor.prepareToPlay(kRate, kBlock);
    if (state.range(0) != 0)
        processor.learnedControls().setMap(fullMap());
    for (int v = 0; v < korvo::kLanes; ++v)
        processor.setLane({v, v % 3 == 0 ? 0xFFFF : 0x5555, 0, 16, 3, 0x1111, 0});
    processor.play();
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer flood;
    flood.ensureSize(4096);
    for (int e = 0; e < 107; ++e)
        flood.addEvent(juce::MidiMessage::controllerEvent(1 + e % 16, 1 + e % 8, e % 2 ? 1 : 127), e * 4);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    int block = 0;
    for (auto _ : state) {
        midi = flood; // processBlock clears what it was given
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        // What the message thread takes between blocks, now and then.
        if (++block % 8 == 0) {
            state.PauseTiming();
            processor.applyLearnedControls();
            state.ResumeTiming();
        }
    }
    reportBudget(state);
}
BENCHMARK(BM_ProcessBlockControllerFlood)->Arg(0)->Arg(1);

} // namespace
} // namespace halden
