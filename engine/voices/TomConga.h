#pragma once

#include "BandPassResonator.h"
#include "ClickPulse.h"
#include "DcBlocker.h"
#include "QuietCounter.h"
#include "Taus88.h"
#include "TriggerInputs.h"

namespace korvo {

// Shared model of the three toms (kind 0) and the three congas (kind 1).
struct TomCongaVoice {
    bool active = false;

    // voice is the engine voice index, 2..7.
    void prepare(double sampleRate, int voice);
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
    int kind = 0;           // 0 tom, 1 conga
    float note = 0.0f;      // base note (MIDI number) at centre tune
    double f0 = 20.0;       // base frequency, Hz
    double K = 0.0;         // feedback factor
    double G = 0.0;         // output gain
    double P = 0.0;         // pitch envelope
    double kP = 0.0;        // pitch envelope factor
    double depth = 0.0;     // pitch sweep depth at the hit
    double noiseEnv = 0.0;  // noise burst envelope
    double kNoiseEnv = 0.0; // its factor
    double kNoiseLp = 0.0;  // noise low-pass factor (corner 2 f0)
    double nLp = 0.0;       // noise low-pass state
    double kClickLp = 0.0;  // click low-pass factor
    double cLp = 0.0;       // click low-pass state
    double clickScale = 1.0;
    double yPrev = 0.0; // previous resonator output
    DcBlocker dc;
    ClickPulse click;
    BandPassResonator res;
    int coefCountdown = 0;
    QuietCounter quiet;
    Taus88 noise;
};

} // namespace korvo
