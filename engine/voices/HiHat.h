#pragma once

#include "BiquadHighPass.h"
#include "MetalOscillatorBank.h"
#include "MetalVca.h"
#include "OnePoleHighPass.h"
#include "OnePoleLowPass.h"
#include "QuietCounter.h"
#include "TriggerInputs.h"

#include <array>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace korvo {

// Closed (mode 0) and open (mode 1) hi-hat: the second difference of the
// bank's sum under an envelope, through two high-passes and a low-pass chain.
// The closed hat's envelope decays exponentially; the open hat's holds, then
// falls linearly.
struct HiHatVoice {
    static constexpr int kMaxLowPasses = 5;

    bool active = false;
    QuietCounter quiet;
    int mode = 0;
    double rate = 44100.0;
    MetalOscillatorBank* bank = nullptr;

    double xPrev = 0.0, dPrev = 0.0;

    // Exponential form (closed hat).
    double expEnv = 0.0, expTarget = 0.0, kAttack = 0.0, kDecay = 0.0;
    // Linear form with hold (open hat).
    double linEnv = 0.0, linTarget = 0.0, attackCoef = 0.0, step = 0.0;
    int holdLeft = 0;

    BiquadHighPass highPass1, highPass2;
    std::array<OnePoleLowPass, kMaxLowPasses> lowPasses{};
    int numLowPasses = 1;
    double outputGain = 8.0;
    OnePoleHighPass outHighPass;

    void prepare(double sampleRate, MetalOscillatorBank& sharedBank, int hatMode);
    // Also retunes the shared bank, and with it every metallic voice.
    void trigger(const TriggerInputs& in);
    float render(double bankSample);
    // One sample, for the engine's loops that run the voices side by side.
    float next(double bankSample);
    void choke(); // clears the envelope values
};

[[gnu::always_inline]] inline float HiHatVoice::next(double bankSample) {
    const double d = bankSample - xPrev;
    xPrev = bankSample;
    const double d2 = d - dPrev;
    dPrev = d;

    double env;
    if (mode == 0) {
        if (expTarget > 0.0) {
            expEnv = expTarget + (expEnv - expTarget) * kAttack;
            if (expEnv >= 0.995 * expTarget)
                expTarget = 0.0;
        } else {
            expEnv *= kDecay;
        }
        env = expEnv;
    } else {
        if (linTarget > 0.0) {
            linEnv = linEnv + (linTarget - linEnv) * attackCoef;
            if (linEnv > 0.99 * linTarget)
                linTarget = 0.0;
        } else if (holdLeft > 0) {
            --holdLeft;
        } else {
            linEnv = std::max(linEnv - step, 0.0);
        }
        env = linEnv;
    }

    double u = d2 * 30.0 * metal::vca(env);
    u = highPass2.process(highPass1.process(u));
    for (int i = 0; i < numLowPasses; ++i)
        u = lowPasses[static_cast<size_t>(i)].process(u);
    const float out = static_cast<float>(outHighPass.process(u * outputGain));

    const bool settled = mode == 0 ? expTarget <= 0.0 && expEnv < 0.29495 : linEnv <= 0.0;
    if (quiet.update(out, 400) && settled)
        active = false;
    return out;
}

} // namespace korvo
