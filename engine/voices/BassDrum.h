#pragma once

#include "BandPassResonator.h"
#include "ClickPulse.h"
#include "DcBlocker.h"
#include "QuietCounter.h"
#include "TriggerInputs.h"

namespace korvo {

// Bridged-T resonator bass drum: a band-pass resonator whose pitch sweeps down
// after the hit, struck by the shaped click, fed back through a soft clipper,
// then a one-pole tone filter and a DC blocker.
struct BassDrumVoice {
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
    void stopRunaway();

    double rate = 44100.0;
    double f0 = 20.0;      // base frequency, Hz
    double K = 0.0;        // feedback (decay) factor
    double A = 1.0;        // excitation gain
    double outGain = 1.0;  // output normalisation
    double attack = 0.0;   // 0..1
    double P = 0.0;        // pitch envelope
    double kP = 0.0;       // pitch envelope factor
    ClickPulse click;      // 1 ms click and pulse smoother
    BandPassResonator res; // resonator
    double yPrev = 0.0;    // previous resonator output
    double a = 0.0;        // amplitude follower
    double kTone = 0.0;    // tone filter factor
    double t = 0.0;        // tone filter state
    DcBlocker dc;
    int coefCountdown = 0; // samples until the next coefficient update
    QuietCounter quiet;
};

} // namespace korvo
