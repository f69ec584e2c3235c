// The shared square-oscillator bank of the metallic voices.

#include "voices/MetalOscillatorBank.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace korvo {
namespace {

constexpr double kBankRate = 44100.0;
// Sizes each per-oscillator array here; with a larger bank the six-entry base table would be
// zero-filled, and the added oscillators would be expected to stand still.
constexpr int kOscillators = MetalOscillatorBank::kNumOscillators;

TEST(MetalOscillatorBank, CyclesFollowTheBaseFrequenciesTimesTheClampedRatio) {
    struct Case {
        double ratio;
        double effective;
    };
    // The last two cases show the clamp at both ends: 8.0 acts as 4.0 and 0.1 acts as 0.25.
    const Case cases[] = {{1.0, 1.0}, {0.5, 0.5}, {2.0, 2.0}, {4.0, 4.0}, {8.0, 4.0}, {0.1, 0.25}};
    const std::array<double, kOscillators> base = {206.1, 368.2, 305.9, 521.0, 803.1, 541.7};
    const int seconds = 10;
    for (const auto& c : cases) {
        MetalOscillatorBank bank;
        bank.prepare(kBankRate);
        bank.retune(c.ratio);
        std::array<int, kOscillators> cycles{};
        std::array<double, kOscillators> previous{};
        for (int i = 0; i < kOscillators; ++i)
            previous[static_cast<size_t>(i)] = bank.phaseOf(i);
        for (int n = 0; n < seconds * static_cast<int>(kBankRate); ++n) {
            bank.advance();
            for (int i = 0; i < kOscillators; ++i) {
                const double p = bank.phaseOf(i);
                // A phase lower than the one before means a wrap, and the bool adds 1 to the
                // count. This needs steps well below a full cycle: the fastest case is 803.1 * 4 /
                // 44100, about 0.073 per sample.
                cycles[static_cast<size_t>(i)] += p < previous[static_cast<size_t>(i)];
                previous[static_cast<size_t>(i)] = p;
            }
        }
        for (size_t i = 0; i < base.size(); ++i) {
            const double expected = base[i] * c.effective * seconds;
            // The relative part leaves room for jitter and drift, the 1.0 for a cycle cut off at
            // either end. At ratio 1 the first oscillator should make 2061 cycles, give or take
            // about 7.
            EXPECT_NEAR(cycles[i], expected, 0.003 * expected + 1.0) << "ratio " << c.ratio << ", oscillator " << i;
        }
    }
}

TEST(MetalOscillatorBank, EachCycleHasItsOwnJitteredLength) {
    // Every cycle draws a period factor within +-0.52 % (a spread of 0.30 %);
    // the slow drift adds a little on top.
    MetalOscillatorBank bank;
    bank.prepare(kBankRate);
    std::array<std::vector<double>, kOscillators> wraps;
    std::array<double, kOscillators> previous{};
    for (int i = 0; i < kOscillators; ++i)
        previous[static_cast<size_t>(i)] = bank.phaseOf(i);
    // Counting from 1 makes n the time, in samples, of the phase read after the advance.
    for (int n = 1; n <= 30 * static_cast<int>(kBankRate); ++n) {
        bank.advance();
        for (size_t i = 0; i < wraps.size(); ++i) {
            const double p = bank.phaseOf(static_cast<int>(i));
            if (p < previous[i]) {
                const double dt = p + 1.0 - previous[i];
                // Interpolates between samples: going from 0.995 to 0.005 gives dt = 0.01 and a
                // crossing half a sample before n. Whole-sample times would be too coarse, since
                // one sample is about 1.8 % of the 803.1 Hz period.
                wraps[i].push_back(n - p / dt); // when the phase crossed 1
            }
            previous[i] = p;
        }
    }
    for (size_t i = 0; i < wraps.size(); ++i) {
        double sum = 0.0, squares = 0.0;
        // Matches the loop from k = 2, which sums size - 2 periods. The subtraction is unsigned,
        // so it relies on the 30 s run yielding far more than two wraps.
        const size_t count = wraps[i].size() - 2; // the first cycle starts mid-way
        for (size_t k = 2; k < wraps[i].size(); ++k) {
            const double period = wraps[i][k] - wraps[i][k - 1];
            sum += period;
            squares += period * period;
        }
        const double mean = sum / static_cast<double>(count);
        // Dividing by the mean makes the spread relative, so the same limits serve slow and fast
        // oscillators.
        const double spread = std::sqrt(squares / static_cast<double>(count) - mean * mean) / mean;
        EXPECT_GT(spread, 0.0026) << i;
        EXPECT_LT(spread, 0.0036) << i;
    }
}

TEST(MetalOscillatorBank, RenderingAndAdvancingTakeTheSameStep) {
    // The engine alternates the two freely, so they must move the phases alike.
    MetalOscillatorBank silent, heard;
    silent.prepare(kBankRate);
    heard.prepare(kBankRate);
    for (int n = 0; n < 20000; ++n) {
        // Retuning both banks before the same step also covers a pitch change in mid-cycle.
        if (n == 7000) {
            silent.retune(1.7);
            heard.retune(1.7);
        }
        silent.advance();
        heard.renderSample();
    }
    for (int i = 0; i < kOscillators; ++i)
        EXPECT_EQ(silent.phaseOf(i), heard.phaseOf(i)) << i;
}

TEST(MetalOscillatorBank, SumIsTheSquaresWithBandLimitedEdges) {
    // Away from its edges each oscillator is a square of +-2.5 with duty
    // 0.4798, and the sum is scaled by 1/21. Near the edges the band-limited
    // steps soften the jumps, which leaves much less energy near the top of
    // the band than the naive squares have.
    for (double ratio : {1.0, 4.0}) {
        MetalOscillatorBank bank;
        bank.prepare(kBankRate);
        bank.retune(ratio);
        const int n = 8192;
        std::vector<double> smooth(n), naive(n);
        std::array<double, kOscillators> before{};
        int compared = 0;
        for (int k = 0; k < n; ++k) {
            // Taken before rendering, because the step size is recovered below from the phases on
            // both sides of the call.
            for (int i = 0; i < kOscillators; ++i)
                before[static_cast<size_t>(i)] = bank.phaseOf(i);
            smooth[static_cast<size_t>(k)] = bank.renderSample();
            double sum = 0.0;
            bool nearEdge = false;
            for (int i = 0; i < kOscillators; ++i) {
                const double t = bank.phaseOf(i);
                sum += t < MetalOscillatorBank::kDuty ? 2.5 : -2.5;
                // The step just taken, plus room for the one to come.
                double dt = t - before[static_cast<size_t>(i)];
                if (dt < 0.0)
                    dt += 1.0;
                const auto close = [&](double edge) {
                    const double d = std::fabs(t - edge);
                    // Distance around the circle: a phase of 0.99 is 0.01 from the edge at 0, not
                    // 0.99.
                    return std::min(d, 1.0 - d) < 1.1 * dt;
                };
                nearEdge = nearEdge || close(0.0) || close(MetalOscillatorBank::kDuty);
            }
            naive[static_cast<size_t>(k)] = sum / 21.0;
            if (!nearEdge) {
                EXPECT_NEAR(smooth[static_cast<size_t>(k)], naive[static_cast<size_t>(k)], 1e-12) << k;
                ++compared;
            }
        }
        // Keeps the comparison from passing with hardly any samples checked. At ratio 4 the edges
        // crowd together and only about 0.29 of the samples are expected to lie clear of them.
        EXPECT_GT(compared, n / 5);

        const auto topBandEnergy = [&](const std::vector<double>& x) {
            double energy = 0.0;
            // Integer arithmetic, so multiplying first matters: the sum runs from bin 2972, about
            // 16 kHz, up to just below half the sample rate.
            for (int bin = n * 16000 / 44100; bin < n / 2; ++bin) {
                std::complex<double> acc = 0.0;
                const std::complex<double> rot = std::polar(1.0, -2.0 * std::numbers::pi * bin / n);
                std::complex<double> w = 1.0;
                for (int k = 0; k < n; ++k, w *= rot)
                    acc += x[static_cast<size_t>(k)] * w;
                energy += std::norm(acc);
            }
            return energy;
        };
        // Both signals go through the same unnormalised transform, so its scale cancels in this
        // comparison.
        EXPECT_LT(topBandEnergy(smooth), 0.25 * topBandEnergy(naive)) << ratio;
    }
}

} // namespace
} // namespace korvo
