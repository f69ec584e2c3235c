#pragma once

#include "BandPassResonator.h"
#include "MetalOscillatorBank.h"
#include "OnePoleHighPass.h"
#include "QuietCounter.h"
#include "TriggerInputs.h"

namespace korvo {

// Cowbell: two of the bank's oscillators as plain squares, band-passed and
// high-passed, shaped, under a fast and a slow decay.
struct CowbellVoice {
    bool active = false;
    QuietCounter quiet;
    double rate = 44100.0;
    double cachedRatio = 1.0;
    MetalOscillatorBank* bank = nullptr;
    BandPassResonator bandPass;
    OnePoleHighPass edgeHighPass1, edgeHighPass2; // 1400 Hz, in series on the squares
    OnePoleHighPass outHighPass;                  // 200 Hz
    double envA = 0.0, envB = 0.0, kA = 1.0, kB = 1.0;

    void prepare(double sampleRate, MetalOscillatorBank& sharedBank);
    // Also retunes the shared bank, and with it every metallic voice.
    void trigger(const TriggerInputs& in);
    float render();
    // The same on the phases of the bank's oscillators 4 and 5 after its step.
    float render(double phase4, double phase5);
    // Up to n samples on recorded phases while the voice sounds; returns how many.
    int renderBlock(const double* phases4, const double* phases5, float* out, int n);

  private:
    float next(double phase4, double phase5);
};

} // namespace korvo
