#include "DrumEngine.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

// Cost per rendered sample of one sounding voice through the whole engine:
// model, channel strip, effects and master section. The voice is retriggered
// every eight blocks (before even the shortest voice has died away at its
// default settings) and whenever it has fallen silent, so every block renders it.
void BM_VoiceSounding(benchmark::State& state) {
    const auto voice = static_cast<unsigned>(state.range(0));
    auto engine = korvo::DrumEngine::create(44100.0f);
    constexpr int kBlock = 256;
    std::array<float, kBlock> left{}, right{};
    engine->trigger(voice, 127, 1.0f);
    int64_t blocks = 0, silentBlocks = 0;
    for (auto _ : state) {
        const bool sounding = engine->isSounding(static_cast<int>(voice));
        silentBlocks += sounding ? 0 : 1;
        if (!sounding || ++blocks % 8 == 0)
            engine->trigger(voice, 127, 1.0f);
        engine->render(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    // Seconds per rendered sample (shown with an SI prefix, e.g. "70ns").
    const auto samples = static_cast<double>(state.iterations()) * kBlock;
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["silent_blocks"] = static_cast<double>(silentBlocks);
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(std::string(korvo::kVoiceIds[voice]));
}
BENCHMARK(BM_VoiceSounding)->DenseRange(korvo::BD, korvo::CP);

} // namespace
