#include "Cymbal.h"

#include "MetalVca.h"

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

constexpr double kRing1 = 2944.0;
constexpr double kRing2 = 3265.0;
constexpr double kRingScale = 1.0055;
constexpr double kSaturation = 14.0;
constexpr double kTarget = 4.0;

} // namespace

void CymbalVoice::tuneRings(double ratio) {
    ring1.tune(kRing1 * ratio / kRingScale, 120.0, rate);
    ring2.tune(kRing2 * ratio / kRingScale, 64.0, rate);
}

void CymbalVoice::prepare(double sampleRate, MetalOscillatorBank& sharedBank) {
    *this = CymbalVoice{};
    rate = sampleRate;
    bank = &sharedBank;
    lowInput.tune(kLowInput, rate);
    highInput.tune(kHighInput, rate);
    ring1.tune(kRing1, 120.0, rate);
    ring2.tune(kRing2 / kRingScale, 64.0, rate);
    edgeHighPass.tune(5000.0, rate);
    brightHighPass.tune(7300.0, 1.1, rate);
    brightBandPass.tune(7150.0, 5.2, rate);
    for (auto& lp : brightLowPasses)
        lp.tune(9200.0, rate);
    for (auto& lp : bodyLowPasses)
        lp.tune(8500.0, rate);
    airHighPass.tune(13500.0, 1.2, rate);
    airLowPass.tune(14000.0, rate);
    clangHighPass.tune(2000.0, rate);
    for (auto& lp : clangLowPasses)
        lp.tune(4300.0, rate);
    outHighPass.tune(1500.0, 0.8, rate);
    finalHighPass.tune(200.0, rate);
}

void CymbalVoice::trigger(const TriggerInputs& in) {
    const double ratio = in.tune;
    bank->retune(ratio);
    tuneRings(std::clamp(ratio, 0.25, 4.0));

    // The body keeps its value and rises again from there.
    gTarget = kTarget;
    gAttackCoef = 1.0 - std::exp(-1.0 / (0.07 * rate));
    gStep = 4.0 / (std::max(static_cast<double>(in.decay), 0.1) * rate);
    h0 = kTarget;
    k0 = std::exp(-1.0 / (0.22 * rate));
    h1 = kTarget;
    k1 = std::exp(-1.0 / (0.21 * rate));
    active = true;
    quiet.clear();
}

[[gnu::always_inline]] inline float CymbalVoice::next(double bankSample) {
    const double c = kSaturation * std::tanh(lowInput.process(bankSample) / kSaturation);
    const double e = kSaturation * std::tanh(highInput.process(bankSample) / kSaturation);

    if (gTarget > 0.0) {
        g = g + (4.0 - g) * gAttackCoef;
        if (g > 0.99 * 4.0)
            gTarget = 0.0;
    } else {
        g = std::max(g - gStep, 0.0);
    }
    h0 *= k0;
    h1 *= k1;
    const double vA = metal::vca(g);
    const double vB = metal::vca(h0);
    const double vC = metal::vca(h1);

    const double t = ring1.process(c);
    const double v = ring2.process(c);

    const double f = brightHighPass.process(edgeHighPass.process(e));
    const double a = brightLowPasses[1].process(brightLowPasses[0].process(brightBandPass.process(f)));
    const double k = bodyLowPasses[1].process(bodyLowPasses[0].process(f));
    const double n = airLowPass.process(airHighPass.process(f));
    const double p = clangLowPasses[1].process(clangLowPasses[0].process(clangHighPass.process(c)));

    const double m =
        0.74 * (0.016 * vB * p + 0.58 * (0.005 * vA + vC) * n + 0.042 * vA * (1.4 * t + v) + vB * a + 0.065 * vA * k);
    const float out = static_cast<float>(finalHighPass.process(outHighPass.process(m)));

    if (quiet.update(out, 400) && g < 0.29495 && h0 < 0.5899 && h1 < 0.5899)
        active = false;
    return out;
}

float CymbalVoice::render(double bankSample) { return next(bankSample); }

int CymbalVoice::renderBlock(const double* bankSamples, float* out, int n) {
    int i = 0;
    while (i < n && active) {
        out[i] = next(bankSamples[i]);
        ++i;
    }
    return i;
}

} // namespace korvo
