/*
 * Prepares and strikes a voice fed by two oscillators of a shared bank. prepare must run before
 * trigger or render(), since both go through the bank pointer it stores.
 */
#include "Cowbell.h"

#include <algorithm>
#include <cmath>

namespace korvo {

using namespace cowbell;

void CowbellVoice::prepare(double sampleRate, MetalOscillatorBank& sharedBank) {
    *this = CowbellVoice{};
    rate = sampleRate;
    bank = &sharedBank;
    bandPass.tune(kCentre, kAlphaDivisor, rate);
    edgeHighPass1.tune(1400.0, rate);
    edgeHighPass2.tune(1400.0, rate);
    outHighPass.tune(200.0, rate);
}

void CowbellVoice::trigger(const TriggerInputs& in) {
    const double ratio = in.tune;
    bank->retune(ratio);
    const double x = std::clamp(ratio, 0.25, 4.0);
    if (x != cachedRatio) {
        bandPass.tune(kCentre * x, kAlphaDivisor, rate);
        cachedRatio = x;
    }
    const double drive = in.drive;
    envA = 0.125 * 0.77 * drive;
    envB = 0.125 * 0.23 * drive;
    kA = std::exp(-1.0 / (0.015 * rate));
    const double decay = in.decay;
    // A decay of 0.43 gives a time constant of 0.14 s. Decays of 0.05 or less share the value
    // reached at 0.05, about 0.0163 s, so the curve has no jump.
    const double slow = decay > 0.05 ? decay * 0.14 / 0.43 : 0.016279069767441864;
    kB = std::exp(-1.0 / (slow * rate));
    active = true;
    quiet.clear();
}

float CowbellVoice::render() { return next(bank->phaseOf(4), bank->phaseOf(5)); }

float CowbellVoice::render(double phase4, double phase5) { return next(phase4, phase5); }

} // namespace korvo
