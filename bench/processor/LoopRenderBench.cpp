#include "KorvoProcessor.h"
#include "LoopRender.h"
#include "VoiceNames.h"

#include <benchmark/benchmark.h>

namespace {

void setPlain(KorvoProcessor& p, const juce::String& id, float plain) {
    auto* parameter = p.state().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

// The offline loop render of 4 bars at 120 BPM (8 seconds of audio) of a busy
// pattern on all sixteen voices, every voice sent to reverb and delay, with
// the compressor on: making the clone, the loop and tail passes and the WAV
// encoding. Reported as seconds of loop per second of computing.
void BM_LoopRenderBusyFourBars(benchmark::State& state) {
    KorvoProcessor live;
    live.setRateAndBufferSizeDetails(44100.0, 512);
    for (int v = 0; v < korvo::kLanes; ++v)
        live.setLane({v, v % 3 == 0 ? 0xFFFF : 0x5555, 0, 16, 3, 0x1111, 0});
    live.setBpm(120.0);
    live.setSwing(0.58);
    for (const auto id : korvo::kVoiceIds) {
        const juce::String voice(id.data(), id.size());
        setPlain(live, voice + "_rev", 64.0f);
        setPlain(live, voice + "_dly", 48.0f);
    }
    setPlain(live, "rev_level", 100.0f);
    setPlain(live, "rev_decay", 90.0f);
    setPlain(live, "dly_level", 90.0f);
    setPlain(live, "dly_fdbk", 70.0f);
    setPlain(live, "comp", 100.0f);

    const double loopSeconds = 4 * 4 * 60.0 / 120.0;
    size_t bytes = 0;
    for (auto _ : state) {
        auto job = halden::makeLoopRenderJob(live, 4);
        const auto wav = halden::renderLoop(*job);
        bytes = wav.getSize();
        benchmark::DoNotOptimize(wav.getData());
    }
    if (bytes == 0)
        state.SkipWithError("the render produced no audio");
    state.counters["realtime_x"] = benchmark::Counter(loopSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoopRenderBusyFourBars)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
