/*
 * Measures what the reverb, the delay and the compressor cost per sample on their own, outside the
 * engine. Each benchmark prepares its unit at 44.1 kHz before the timed loop, works through 512
 * samples an iteration and reports through perSample(), so the figures can be compared. The active
 * runs are fed noise; the asleep runs are fed zeros and stop with an error if the unit is awake
 * when timing would begin.
 */
#include "effects/Compressor.h"
#include "effects/Reverb.h"
#include "effects/TempoDelay.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

namespace {

constexpr int kBlock = 512;

// A block of low-level noise, so the effects stay awake on real data.
std::array<float, kBlock> noiseBlock(float amplitude) {
    std::array<float, kBlock> block{};
    // The fixed seed gives every run the same noise. The shift leaves 24 bits, 0 to 16777215,
    // which a float holds exactly; divided by 2^23 and less 1 they span -1 up to just below 1, so
    // an amplitude of 0.3 stays within 0.3 either way.
    uint32_t s = 22222u;
    for (auto& x : block) {
        s = s * 1664525u + 1013904223u;
        x = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    return block;
}

// Reports the cost per sample ("ns_per_sample", shown with an SI prefix: 13.6n is 13.6 ns).
void perSample(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kBlock);
    // The rate counts 512 samples for each iteration and the inversion turns it into seconds per
    // sample: an iteration of 6.96 microseconds shows as 13.6n.
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::unique_ptr<korvo::ReverbUnit> makeReverb() {
    auto unit = std::make_unique<korvo::ReverbUnit>();
    unit->prepare(44100.0, 23);
    unit->refresh(0.86f, 0.45f, 0.8f, 95.0f);
    return unit;
}

std::unique_ptr<korvo::TempoDelay> makeDelay(bool pingPong) {
    auto delay = std::make_unique<korvo::TempoDelay>();
    delay->prepare(44100.0);
    korvo::DelaySettings s;
    s.feedback = 0.35f;
    s.tone = 0.4f;
    s.hpfFreq = 95.0f;
    s.level = 0.8f;
    s.pingPong = pingPong;
    delay->refresh(s);
    return delay;
}

// Lets a click ring out until the unit has gone back to sleep.
template <typename Unit> void ringOut(Unit& unit) {
    // The limit is 30 seconds of samples, 1,323,000 calls, so a unit that stays awake cannot hang
    // the run; the callers test sleeping afterwards and report it.
    unit.process(1.0f);
    for (int i = 0; i < 44100 * 30 && !unit.sleeping; ++i)
        unit.process(0.0f);
}

void BM_ReverbUnitActive(benchmark::State& state) {
    auto unit = makeReverb();
    const auto in = noiseBlock(0.3f);
    for (auto _ : state)
        for (const float x : in)
            benchmark::DoNotOptimize(unit->process(x));
    perSample(state);
}
BENCHMARK(BM_ReverbUnitActive);

// The same through processBlock, as the engine renders its spans.
void BM_ReverbUnitActiveBlock(benchmark::State& state) {
    auto unit = makeReverb();
    const auto in = noiseBlock(0.3f);
    std::array<float, kBlock> out{};
    for (auto _ : state) {
        unit->processBlock(in.data(), out.data(), static_cast<int>(in.size()));
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}
BENCHMARK(BM_ReverbUnitActiveBlock);

// Both sides of the stereo reverb on the engine's one reverb bus: each side
// through processBlock (0), or both through processStereo, which filters
// the input once (1).
void BM_ReverbStereoActiveBlock(benchmark::State& state) {
    auto left = makeReverb();
    auto right = std::make_unique<korvo::ReverbUnit>();
    right->prepare(44100.0, 0);
    // The same settings as in makeReverb(), so both sides carry the same load. perSample() counts
    // the block once, so the figure is the cost of a stereo pair of samples.
    right->refresh(0.86f, 0.45f, 0.8f, 95.0f);
    const auto in = noiseBlock(0.3f);
    std::array<float, kBlock> outLeft{}, outRight{};
    const int n = static_cast<int>(in.size());
    for (auto _ : state) {
        if (state.range(0) == 0) {
            left->processBlock(in.data(), outLeft.data(), n);
            right->processBlock(in.data(), outRight.data(), n);
        } else {
            korvo::ReverbUnit::processStereo(*left, *right, in.data(), outLeft.data(), outRight.data(), n);
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
    }
    perSample(state);
}
BENCHMARK(BM_ReverbStereoActiveBlock)->Arg(0)->Arg(1);

void BM_ReverbUnitAsleep(benchmark::State& state) {
    auto unit = makeReverb();
    if (state.range(0) != 0)
        ringOut(*unit);
    if (!unit->sleeping)
        state.SkipWithError("reverb did not fall asleep");
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(unit->process(0.0f));
    perSample(state);
}
// 0: never woken since preparation; 1: asleep again after a tail.
BENCHMARK(BM_ReverbUnitAsleep)->Arg(0)->Arg(1);

void BM_DelayActive(benchmark::State& state) {
    auto delay = makeDelay(state.range(0) != 0);
    const auto in = noiseBlock(0.3f);
    float left = 0.0f, right = 0.0f;
    for (auto _ : state) {
        // The mode is tested once a block, outside the sample loops, so the test hardly shows in
        // the cost per sample.
        if (delay->pingPong) {
            for (const float x : in) {
                delay->processPingPong(x, left, right);
                benchmark::DoNotOptimize(left);
                benchmark::DoNotOptimize(right);
            }
        } else {
            for (const float x : in)
                benchmark::DoNotOptimize(delay->process(x));
        }
    }
    perSample(state);
}
// 0: normal mode; 1: ping-pong.
BENCHMARK(BM_DelayActive)->Arg(0)->Arg(1);

void BM_DelayAsleep(benchmark::State& state) {
    auto delay = makeDelay(false);
    if (state.range(0) != 0)
        ringOut(*delay);
    if (!delay->sleeping)
        state.SkipWithError("delay did not fall asleep");
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(delay->process(0.0f));
    perSample(state);
}
// 0: never woken since preparation; 1: asleep again after a tail.
BENCHMARK(BM_DelayAsleep)->Arg(0)->Arg(1);

void BM_CompressorOn(benchmark::State& state) {
    korvo::Compressor comp;
    comp.prepare(44100.0);
    const auto in = noiseBlock(0.9f);
    for (auto _ : state) {
        // Timed along with the samples, since the engine too calls beginBlock() once per render
        // call; here its cost is spread over 512 samples.
        comp.beginBlock(0.7f);
        for (const float x : in) {
            // Fresh variables for each sample, because process() works on its two arguments in
            // place; the right side is the left inverted at half the level, so the channels
            // differ.
            float left = x, right = -0.5f * x;
            comp.process(left, right);
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    perSample(state);
}
BENCHMARK(BM_CompressorOn);

} // namespace
