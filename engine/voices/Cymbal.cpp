/*
 * Tunes the filters of a metallic voice and restarts its envelopes on each hit. prepare sets the
 * fixed filters and stores the shared bank, which trigger needs; trigger then retunes that bank
 * and the two rings and leaves the filter memories as they are, so a new hit carries on from the
 * ringing of the last.
 */
#include "Cymbal.h"

#include "MetalVca.h"

#include <algorithm>
#include <cmath>

namespace korvo {

using namespace cymbal;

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
    // The rings stay within two octaves of their base pitch, while the bank receives the ratio
    // unclamped.
    tuneRings(std::clamp(ratio, 0.25, 4.0));

    // The body keeps its value and rises again from there.
    gTarget = kTarget;
    gAttackCoef = 1.0 - std::exp(-1.0 / (0.07 * rate));
    // Decays under 0.1 count as 0.1, which also keeps the divisor above zero. At 44100 Hz a decay
    // of 0.5 gives 4 / 22050, about 0.00018.
    gStep = 4.0 / (std::max(static_cast<double>(in.decay), 0.1) * rate);
    h0 = kTarget;
    k0 = std::exp(-1.0 / (0.22 * rate));
    h1 = kTarget;
    k1 = std::exp(-1.0 / (0.21 * rate));
    active = true;
    quiet.clear();
}

float CymbalVoice::render(double bankSample) { return next(bankSample); }

} // namespace korvo
