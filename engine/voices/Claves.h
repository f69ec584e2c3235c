#pragma once

#include "BandPassResonator.h"
#include "ClickPulse.h"
#include "QuietCounter.h"
#include "TriggerInputs.h"

namespace korvo {

// Claves: a high, narrow band-pass resonator struck by the shaped click, with
// soft-clipped feedback.
struct ClavesVoice {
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
    double K = 0.0;     // feedback
    double yPrev = 0.0; // previous resonator output
    ClickPulse click;
    BandPassResonator res;
    QuietCounter quiet;
};

} // namespace korvo
