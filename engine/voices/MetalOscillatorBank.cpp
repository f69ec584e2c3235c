#include "MetalOscillatorBank.h"

#include <algorithm>

namespace korvo {

namespace {

// Polynomial band-limited step correction around a discontinuity at t = 0.
double blep(double t, double dt) {
    if (t < dt) {
        const double v = t / dt;
        return 2.0 * v - v * v - 1.0;
    }
    if (t > 1.0 - dt) {
        const double v = (t - 1.0) / dt;
        return v * v + 2.0 * v + 1.0;
    }
    return 0.0;
}

} // namespace

void MetalOscillatorBank::prepare(double sampleRate) {
    rate = sampleRate;
    ratio = 1.0;
    for (std::size_t i = 0; i < kNumOscillators; ++i) {
        phase[i] = 0.25 * static_cast<double>(i);
        inc[i] = kBaseFrequencies[i] / rate;
        drift[i] = 0.0;
        jitter[i] = 1.0;
    }
    driftCountdown = 0;
    updateDrifted();
    noise.seed(0xca929e8eu, 0x38ef203bu, 0xec153ce6u);
}

void MetalOscillatorBank::retune(double newRatio) {
    ratio = std::clamp(newRatio, 0.25, 4.0);
    for (std::size_t i = 0; i < kNumOscillators; ++i)
        inc[i] = kBaseFrequencies[i] * ratio / rate;
    updateDrifted();
}

void MetalOscillatorBank::updateDrifted() {
    for (std::size_t i = 0; i < kNumOscillators; ++i)
        drifted[i] = (1.0 + drift[i]) * inc[i];
}

[[gnu::always_inline]] inline void MetalOscillatorBank::updateDrift() {
    const int c = driftCountdown;
    driftCountdown = c - 1;
    if (c <= 1) {
        driftCountdown = kDriftInterval;
        for (auto& d : drift)
            d = 0.98 * (d + 2.5e-4 * static_cast<double>(noise.next()));
        updateDrifted();
    }
}

[[gnu::always_inline]] inline double MetalOscillatorBank::step(std::size_t i) {
    const double dt = drifted[i] * jitter[i];
    phase[i] += dt;
    if (phase[i] >= 1.0) {
        phase[i] -= 1.0;
        jitter[i] = 1.0 + 0.0052 * static_cast<double>(noise.next());
    }
    return dt;
}

[[gnu::always_inline]] inline void MetalOscillatorBank::advanceStep() {
    updateDrift();
    for (std::size_t i = 0; i < kNumOscillators; ++i)
        step(i);
}

[[gnu::always_inline]] inline double MetalOscillatorBank::sampleStep() {
    updateDrift();
    double sum = 0.0;
    for (std::size_t i = 0; i < kNumOscillators; ++i) {
        const double dt = step(i);
        const double t = phase[i];
        const double naive = t < kDuty ? 1.0 : -1.0;
        double tFall = t - kDuty;
        if (tFall < 0.0)
            tFall += 1.0;
        sum += (naive + blep(t, dt) - blep(tFall, dt)) * 2.5;
    }
    return sum * 0.047619047619047616;
}

void MetalOscillatorBank::advance() { advanceStep(); }

double MetalOscillatorBank::renderSample() { return sampleStep(); }

void MetalOscillatorBank::renderBlock(double* samples, double* phases4, double* phases5, int n) {
    // The steps run on a copy in locals, which the outputs cannot alias.
    MetalOscillatorBank bank = *this;
    for (int i = 0; i < n; ++i) {
        if (samples != nullptr)
            samples[i] = bank.sampleStep();
        else
            bank.advanceStep();
        if (phases4 != nullptr) {
            phases4[i] = bank.phase[4];
            phases5[i] = bank.phase[5];
        }
    }
    *this = bank;
}

} // namespace korvo
