#pragma once

#include "OnePoleHighPass.h"
#include "QuietCounter.h"
#include "Taus88.h"
#include "TriggerInputs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace korvo {

// Maracas: white noise through two one-pole high-passes under an
// attack-decay envelope.
struct MaracasVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
    // One sample, for the engine's loops that run the voices side by side.
    float next();

  private:
    double rate = 44100.0;
    double env = 0.0;
    double kAttack = 0.0, kDecay = 0.0;
    double target = 0.0; // envelope level the attack aims at
    bool attacking = false;
    OnePoleHighPass highPass1, highPass2;
    Taus88 noise;
    QuietCounter quiet;
};

[[gnu::always_inline]] inline float MaracasVoice::next() {
    if (attacking) {
        env = target + (env - target) * kAttack;
        if (env > 0.99 * target)
            attacking = false;
    } else {
        env = env * kDecay;
    }

    const double h1 = highPass1.process(noise.next());
    const double h2 = highPass2.process(h1);
    const float out = static_cast<float>(h2 * env * 1.9);
    if (quiet.update(out, 300))
        active = false;
    return out;
}

} // namespace korvo
