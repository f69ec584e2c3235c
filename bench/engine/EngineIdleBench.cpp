#include "DrumEngine.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

// The whole engine with nothing sounding: the floor every block pays.
void BM_EngineIdle(benchmark::State& state) {
    auto engine = korvo::DrumEngine::create(44100.0f);
    std::array<float, 512> left{}, right{};
    for (auto _ : state) {
        engine->render(left.data(), right.data(), 512);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_EngineIdle);

} // namespace
