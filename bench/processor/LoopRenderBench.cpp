#include "BusyGroove.h"
#include "LoopRender.h"

#include <benchmark/benchmark.h>

namespace halden {
namespace {

// The offline loop render of 4 bars at 120 BPM (8 seconds of audio) of the
// busy groove: making the clone, the loop and tail passes and the WAV
// encoding. Reported as seconds of loop per second of computing.
void BM_LoopRenderBusyFourBars(benchmark::State& state) {
    KorvoProcessor live;
    live.setRateAndBufferSizeDetails(44100.0, 512);
    halden::bench::makeBusyGroove(live);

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
} // namespace halden
