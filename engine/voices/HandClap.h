#pragma once

#include "BandPassResonator.h"
#include "ButterworthSection.h"
#include "QuietCounter.h"
#include "Taus88.h"
#include "TriggerInputs.h"

namespace korvo {

// Hand clap: rectified noise under three fast bursts, a main tail and a faint
// long tail, band-passed and high-passed.
struct HandClapVoice {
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
    double burstEnv = 0.0, kBurst = 0.0;
    double tailEnv = 0.0, kTail = 0.0, tailAttackCoef = 0.0;
    double tailAttacking = 0.0; // above 0 while the main tail rises
    double revEnv = 0.0, kRev = 0.0;
    int spacing = 1;     // samples between bursts
    int burstCount = 0;  // bursts started
    int sampleCount = 0; // samples since the trigger
    int tailStart = 0;   // sample at which the tails begin
    BandPassResonator bandPass;
    ButterworthHighPass highPass;
    Taus88 noise;
    QuietCounter quiet;
};

} // namespace korvo
