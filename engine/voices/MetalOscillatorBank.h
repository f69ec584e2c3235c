#pragma once

#include "Taus88.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstddef>

namespace korvo {

// Six free-running square oscillators shared by the four metallic voices. The
// bank takes exactly one step per engine sample, sounding or not, so a trigger
// never resets its phases; retuning changes only the increments.
struct MetalOscillatorBank {
    static constexpr int kNumOscillators = 6;
    static constexpr std::array<double, kNumOscillators> kBaseFrequencies = {206.1, 368.2, 305.9, 521.0, 803.1, 541.7};
    static constexpr double kDuty = 0.4798;
    static constexpr int kDriftInterval = 256;

    double rate = 44100.0;
    double ratio = 1.0;
    std::array<double, kNumOscillators> phase{};
    std::array<double, kNumOscillators> inc{};
    std::array<double, kNumOscillators> drift{};
    std::array<double, kNumOscillators> jitter{};
    // (1 + drift) x inc, kept while neither moves: a step's increment is it
    // times the jitter.
    std::array<double, kNumOscillators> drifted{};
    int driftCountdown = 0;
    Taus88 noise;

    void prepare(double sampleRate);
    void retune(double newRatio); // clamped to 0.25..4
    void advance();               // one step, no output
    double renderSample();        // one step, band-limited sum
    // n steps; samples, when given, receives each step's band-limited sum, and
    // phases4 and phases5, when given, the phases of oscillators 4 and 5 after it.
    void renderBlock(double* samples, double* phases4, double* phases5, int n);
    double phaseOf(int i) const { return phase[static_cast<std::size_t>(i)]; }

  private:
    void advanceStep();
    double sampleStep();
    void updateDrift();
    void updateDrifted();
    // Advances oscillator i and returns its increment for this step.
    double step(std::size_t i);
#if defined(__SSE2__)
    // The same for oscillators i and i + 1.
    __m128d stepPair(std::size_t i);
#endif
};

} // namespace korvo
