/*
 * Sets up a hat for one of two modes and starts its envelope at each trigger. prepare picks the
 * filter set and stores the bank pointer that trigger uses, so it must run first. The filters are
 * tuned there and not at a trigger, so tuning reaches the sound through the shared bank. next
 * shapes the sample it is given and does not step the bank.
 */
#include "HiHat.h"

#include "MetalVca.h"

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

struct HatFilters {
    double hp1Freq, hp1Q, hp2Freq, hp2Q;
    int lowPasses;
    double lowPassFreq;
    double outputGain;
};

constexpr HatFilters kClosed{5200.0, 1.6, 2700.0, 0.75, 1, 10500.0, 8.0};
constexpr HatFilters kOpen{6200.0, 0.9, 5200.0, 0.8, 5, 5900.0, 5.0};

constexpr double kAttackTarget = 4.0;

} // namespace

void HiHatVoice::prepare(double sampleRate, MetalOscillatorBank& sharedBank, int hatMode) {
    *this = HiHatVoice{};
    rate = sampleRate;
    bank = &sharedBank;
    mode = hatMode;
    const HatFilters& f = mode == 0 ? kClosed : kOpen;
    highPass1.tune(f.hp1Freq, f.hp1Q, rate);
    highPass2.tune(f.hp2Freq, f.hp2Q, rate);
    numLowPasses = f.lowPasses;
    for (auto& lp : lowPasses)
        lp.tune(f.lowPassFreq, rate);
    outputGain = f.outputGain;
    outHighPass.tune(200.0, rate);
    kAttack = std::exp(-1.0 / (1.0244e-4 * rate));
}

void HiHatVoice::trigger(const TriggerInputs& in) {
    bank->retune(in.tune);
    const double decay = in.decay;
    const double t = decay > 0.02 ? decay : 0.02;
    if (mode == 0) {
        // The value is kept, so a fast retrigger rises from where it is.
        expTarget = kAttackTarget;
        kDecay = std::exp(-1.0 / (0.5 * t * rate));
    } else {
        linTarget = kAttackTarget;
        linEnv = 0.0;
        attackCoef = 1.0 - std::exp(-1.0 / (0.006 * rate));
        // The hold takes 0.3 t and the fall from 4 takes 0.7 t: with t = 1 at 44.1 kHz, about
        // 13230 and then 30870 samples.
        holdLeft = static_cast<int>(0.3 * t * rate);
        step = 4.0 / (0.7 * t * rate);
    }
    active = true;
    quiet.clear();
}

void HiHatVoice::choke() {
    expEnv = 0.0;
    expTarget = 0.0;
    linEnv = 0.0;
}

float HiHatVoice::render(double bankSample) { return next(bankSample); }

} // namespace korvo
