/*
 * Steps six free-running pulse oscillators once per sample and sums them with smoothed edges. Each
 * step first lets the drift move, then adds drifted x jitter to every phase; jitter is zero until
 * prepare sets it, so prepare comes before the first step. Whatever changes inc or drift must
 * refresh drifted as well. Drift and jitter draw from one noise generator, so the order of the
 * draws shapes the result, and the SSE2 and scalar paths keep the same order.
 */
#include "MetalOscillatorBank.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvo {

namespace {

// Polynomial band-limited step correction around a discontinuity at t = 0.
double blep(double t, double dt) {
    // Just after the edge the correction climbs from -1 to 0 over one step. With dt = 0.01 and t =
    // 0.005, v is 0.5 and the result -0.25, which turns a naive +1 into 0.75.
    if (t < dt) {
        const double v = t / dt;
        return 2.0 * v - v * v - 1.0;
    }
    // Just before the next edge it climbs from 0 towards 1: t = 0.995 with dt = 0.01 gives v =
    // -0.5 and 0.25.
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
        // Oscillators 4 and 5 start at 1.0 and 1.25, so they wrap and draw a jitter on the very
        // first step.
        phase[i] = 0.25 * static_cast<double>(i);
        inc[i] = kBaseFrequencies[i] / rate;
        drift[i] = 0.0;
        jitter[i] = 1.0;
    }
    // Zero makes the first step draw a drift at once instead of after a full interval.
    driftCountdown = 0;
    updateDrifted();
    noise.seed(0xca929e8eu, 0x38ef203bu, 0xec153ce6u);
}

void MetalOscillatorBank::retune(double newRatio) {
    // The increments are rebuilt from the base frequencies, so repeated retunes do not compound: a
    // ratio of 2 puts oscillator 0 at 412.2 Hz whatever came before.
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
        // A leaky random walk: the 0.98 pulls the drift back to zero. Noise of magnitude at most 1
        // would hold it within 0.98 x 2.5e-4 / 0.02 = 0.01225.
        for (auto& d : drift)
            d = 0.98 * (d + 2.5e-4 * static_cast<double>(noise.next()));
        updateDrifted();
    }
}

[[gnu::always_inline]] inline double MetalOscillatorBank::step(std::size_t i) {
    const double dt = drifted[i] * jitter[i];
    phase[i] += dt;
    // One subtraction is enough only while the increment stays below 1. The new jitter then holds
    // for a whole cycle.
    if (phase[i] >= 1.0) {
        phase[i] -= 1.0;
        jitter[i] = 1.0 + 0.0052 * static_cast<double>(noise.next());
    }
    // This is the increment just used, not one with the fresh jitter; the edge corrections need it
    // to place the edge within the step.
    return dt;
}

#if defined(__SSE2__)

// The oscillators step in pairs, side by side in one vector register, with the
// same double-precision operations lane by lane. A wrapped oscillator draws
// its new jitter in oscillator order, as one at a time would; the jitter
// counts from the next step on.
[[gnu::always_inline]] inline __m128d MetalOscillatorBank::stepPair(std::size_t i) {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d dt = _mm_mul_pd(_mm_loadu_pd(&drifted[i]), _mm_loadu_pd(&jitter[i]));
    __m128d t = _mm_add_pd(_mm_loadu_pd(&phase[i]), dt);
    const __m128d wrapped = _mm_cmpge_pd(t, one);
    // The mask leaves 1.0 in a wrapped lane and 0.0 in the other, so only wrapped phases drop by
    // one.
    t = _mm_sub_pd(t, _mm_and_pd(wrapped, one));
    _mm_storeu_pd(&phase[i], t);
    if (const int w = _mm_movemask_pd(wrapped)) {
        if ((w & 1) != 0)
            jitter[i] = 1.0 + 0.0052 * static_cast<double>(noise.next());
        if ((w & 2) != 0)
            jitter[i + 1] = 1.0 + 0.0052 * static_cast<double>(noise.next());
    }
    return dt;
}

[[gnu::always_inline]] inline void MetalOscillatorBank::advanceStep() {
    updateDrift();
    for (std::size_t i = 0; i < kNumOscillators; i += 2)
        stepPair(i);
}

[[gnu::always_inline]] inline double MetalOscillatorBank::sampleStep() {
    updateDrift();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d duty = _mm_set1_pd(kDuty);
    double sum = 0.0;
    for (std::size_t i = 0; i < kNumOscillators; i += 2) {
        const __m128d dt = stepPair(i);
        const __m128d t = _mm_loadu_pd(&phase[i]);
        // Phase since the falling edge, brought back into 0..1: t = 0.3 gives -0.1798, then
        // 0.8202.
        __m128d fall = _mm_sub_pd(t, duty);
        fall = _mm_add_pd(fall, _mm_and_pd(_mm_cmplt_pd(fall, _mm_setzero_pd()), one));
        // Within a step of the rising edge (t < dt or t > 1 - dt) or of the
        // falling one: only there do the corrections differ from zero.
        const __m128d upper = _mm_sub_pd(one, dt);
        const __m128d near = _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(t, dt), _mm_cmpgt_pd(t, upper)),
                                       _mm_or_pd(_mm_cmplt_pd(fall, dt), _mm_cmpgt_pd(fall, upper)));
        alignas(16) double ts[2], falls[2], dts[2];
        _mm_store_pd(ts, t);
        const int nearEdge = _mm_movemask_pd(near);
        for (std::size_t k = 0; k < 2; ++k) {
            const double naive = ts[k] < kDuty ? 1.0 : -1.0;
            if ((nearEdge >> k & 1) == 0) {
                // (naive + 0 - 0) x 2.5, exactly.
                sum += naive * 2.5;
            } else {
                _mm_store_pd(falls, fall);
                _mm_store_pd(dts, dt);
                sum += (naive + blep(ts[k], dts[k]) - blep(falls[k], dts[k])) * 2.5;
            }
        }
    }
    // The factor is 1/21, so six oscillators all at +1 give 15/21, about 0.714.
    return sum * 0.047619047619047616;
}

#else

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

#endif

void MetalOscillatorBank::advance() { advanceStep(); }

double MetalOscillatorBank::renderSample() { return sampleStep(); }

void MetalOscillatorBank::renderBlock(double* samples, double* phases4, double* phases5, int n) {
    // The steps run on a copy in locals, which the outputs cannot alias.
    MetalOscillatorBank bank = *this;
    for (int i = 0; i < n; ++i) {
        // Both branches change the bank's state identically, so leaving out the samples does not
        // alter later output.
        if (samples != nullptr)
            samples[i] = bank.sampleStep();
        else
            bank.advanceStep();
        // phases4 stands for the pair: a caller passes both phase buffers or neither.
        if (phases4 != nullptr) {
            phases4[i] = bank.phase[4];
            phases5[i] = bank.phase[5];
        }
    }
    *this = bank;
}

} // namespace korvo
