// The panel's message work: one status tick, idle and while a busy pattern
// plays, with the bytes it sends; and the state object a page fetches.
#include "PanelController.h"

#include <benchmark/benchmark.h>

namespace halden {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 800; // one 60 Hz timer period

struct PanelRig {
    PanelRig()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("korvo-bench-" + juce::String::toHexString(juce::Random().nextInt64()))),
          controller(
              processor, {},
              [this](halden::PanelController::PageId, const juce::String&, const juce::var& payload, bool) {
                  // The payload is written out as JSON to learn its size. Where the controller
                  // calls this during a timed tick, that work is part of the measured time.
                  lastBytes = juce::JSON::toString(payload, true, 15).getNumBytesAsUTF8();
                  ++sent;
                  return true;
              },
              options()) {
        processor.prepareToPlay(kRate, kBlock);
        controller.pageOpened(1);
        controller.sendTicks(0); // the first tick carries every parameter
    }
    ~PanelRig() { folder.deleteRecursively(); }

    halden::PanelController::Options options() {
        folder.createDirectory();
        halden::PanelController::Options o;
        o.settings = halden::PanelSettings(true, folder.getChildFile("UI.settings"));
        o.folder = halden::RememberedFolder(juce::File(), folder);
        o.documents = folder;
        return o;
    }

    void playBusyPattern() {
        // Even lanes get 0x5555, steps 0, 2, 4 and so on; odd lanes get it shifted by one, 0xAAAA,
        // steps 1, 3, 5. So there are notes on all sixteen steps.
        for (int lane = 0; lane < korvo::kLanes; ++lane)
            processor.setLane({lane, static_cast<juce::int64>(0x5555 << (lane % 2)), 0, 16, 3});
        processor.play();
    }

    // Members are built in this order, not in the order of the initialiser list. The controller is
    // given the processor, and options() uses the folder, so both must stay above it.
    KorvoProcessor processor;
    juce::File folder;
    halden::PanelController controller;
    size_t lastBytes = 0;
    long sent = 0;
};

void reportTick(benchmark::State& state, const PanelRig& rig) {
    state.counters["bytes_per_tick"] = static_cast<double>(rig.lastBytes);
    // The added 1 is the tick sent by the rig's constructor, which the sender has counted as well.
    // With 99 iterations and 50 messages sent this gives 50 %.
    state.counters["sent_%"] = 100.0 * static_cast<double>(rig.sent) / static_cast<double>(state.iterations() + 1);
}

void BM_PanelTickIdle(benchmark::State& state) {
    PanelRig rig;
    // The time is a plain counter that goes up by 16 per tick, so the ticks are evenly spaced
    // however fast the loop runs.
    juce::uint32 now = 0;
    for (auto _ : state)
        rig.controller.sendTicks(now += 16);
    reportTick(state, rig);
}
BENCHMARK(BM_PanelTickIdle)->Unit(benchmark::kMicrosecond);

// The audio block between ticks is not timed: only the tick.
void BM_PanelTickPlaying(benchmark::State& state) {
    PanelRig rig;
    rig.playBusyPattern();
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    juce::uint32 now = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.processor.processBlock(buffer, midi);
        state.ResumeTiming();
        rig.controller.sendTicks(now += 16);
    }
    reportTick(state, rig);
}
BENCHMARK(BM_PanelTickPlaying)->Unit(benchmark::kMicrosecond);

void BM_PanelState(benchmark::State& state) {
    PanelRig rig;
    rig.playBusyPattern();
    size_t bytes = 0;
    for (auto _ : state) {
        const auto object = rig.controller.state();
        // Timing stops here so that the result covers building the object and leaves out turning
        // it into text.
        state.PauseTiming();
        bytes = juce::JSON::toString(object, true, 15).getNumBytesAsUTF8();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PanelState)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace halden
