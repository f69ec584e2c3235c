#pragma once

#include "BandPassResonator.h"
#include "ButterworthSection.h"
#include "ClickPulse.h"
#include "QuietCounter.h"
#include "Taus88.h"
#include "TriggerInputs.h"

namespace korvo {

// Two-mode snare drum with rectified noise snappy.
struct SnareDrumVoice {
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
    double mix1 = 0.0, mix2 = 0.0; // mode mix
    double noiseEnv = 0.0;         // snappy envelope
    double kNoise = 0.0;           // its per-sample factor
    ClickPulse click;
    BandPassResonator mode1, mode2;
    ButterworthHighPass snappyHighPass; // 1760 Hz
    ButterworthHighPass outHighPass;    // 30 Hz
    Taus88 noise;
    QuietCounter quiet;
};

} // namespace korvo
