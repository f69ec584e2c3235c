#include "DrumEngine.h"
#include "voices/MetalOscillatorBank.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int kBlock = 256;
constexpr int kRetriggerBlocks = 32; // about 0.19 s: every voice still sounds at its longest decay

// Engine samples per second of audio: the engine always runs at 44.1 kHz.
constexpr double kEngineRate = 44100.0;

// Adds per-sample cost ("time_per_sample", e.g. 40ns) and the processor time
// needed per second of audio ("cpu_per_audio_second", e.g. 2ms, which is 0.2 %
// of one core).
void addCounters(benchmark::State& state, int64_t samples) {
    const auto n = static_cast<double>(samples);
    const auto perSample = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.SetItemsProcessed(samples);
    state.counters["time_per_sample"] = benchmark::Counter(n, perSample);
    state.counters["cpu_per_audio_second"] = benchmark::Counter(n / kEngineRate, perSample);
}

std::unique_ptr<korvo::DrumEngine> engineWithLongDecays() {
    auto engine = korvo::DrumEngine::create(44100.0f);
    for (auto prefix : korvo::kVoiceIds)
        engine->setParameter(std::string(prefix) + "_decay", "127");
    return engine;
}

// One metallic voice kept sounding, through the whole engine.
void BM_MetallicVoice(benchmark::State& state) {
    const auto voice = static_cast<unsigned>(state.range(0));
    auto engine = engineWithLongDecays();
    std::array<float, kBlock> left{}, right{};
    int block = 0;
    for (auto _ : state) {
        if (block++ % kRetriggerBlocks == 0 || !engine->isSounding(static_cast<int>(voice)))
            engine->trigger(voice, 127, 1.0f);
        engine->render(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    addCounters(state, state.iterations() * kBlock);
}
BENCHMARK(BM_MetallicVoice)->ArgName("voice")->Arg(korvo::CB)->Arg(korvo::CH)->Arg(korvo::OH)->Arg(korvo::CY);

// The bank stepping on its own, as it does while no metallic voice sounds.
void BM_BankAdvance(benchmark::State& state) {
    korvo::MetalOscillatorBank bank;
    bank.prepare(44100.0);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            bank.advance();
        benchmark::DoNotOptimize(bank.phase.data());
    }
    addCounters(state, state.iterations() * kBlock);
}
BENCHMARK(BM_BankAdvance);

// The whole engine with nothing sounding: the bank keeps stepping, plus the
// effects.
void BM_EngineNothingSounding(benchmark::State& state) {
    auto engine = korvo::DrumEngine::create(44100.0f);
    std::array<float, kBlock> left{}, right{};
    for (auto _ : state) {
        engine->render(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    addCounters(state, state.iterations() * kBlock);
}
BENCHMARK(BM_EngineNothingSounding);

// All sixteen voices triggered together and kept sounding.
void BM_EngineAllVoices(benchmark::State& state) {
    auto engine = engineWithLongDecays();
    std::array<float, kBlock> left{}, right{};
    int block = 0;
    for (auto _ : state) {
        if (block++ % kRetriggerBlocks == 0)
            for (unsigned v = 0; v < korvo::kNumVoices; ++v)
                engine->trigger(v, 127, 1.0f);
        engine->render(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    addCounters(state, state.iterations() * kBlock);
}
BENCHMARK(BM_EngineAllVoices);

} // namespace
