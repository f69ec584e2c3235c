#pragma once

#include "OnePoleHighPass.h"
#include "QuietCounter.h"
#include "Taus88.h"
#include "TriggerInputs.h"

namespace korvo {

// Maracas: white noise through two one-pole high-passes under an
// attack-decay envelope.
struct MaracasVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
    // Renders up to n samples while the voice sounds; returns how many, the
    // last one being the sample on which it fell silent when it did.
    int renderBlock(float* out, int n);

  private:
    // One sample; render and renderBlock share it.
    float next();
    double rate = 44100.0;
    double env = 0.0;
    double kAttack = 0.0, kDecay = 0.0;
    double target = 0.0; // envelope level the attack aims at
    bool attacking = false;
    OnePoleHighPass highPass1, highPass2;
    Taus88 noise;
    QuietCounter quiet;
};

} // namespace korvo
