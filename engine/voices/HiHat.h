#pragma once

#include "BiquadHighPass.h"
#include "MetalOscillatorBank.h"
#include "OnePoleHighPass.h"
#include "OnePoleLowPass.h"
#include "QuietCounter.h"
#include "TriggerInputs.h"

#include <array>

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
    // Up to n samples on the bank's samples while the voice sounds; returns how many.
    int renderBlock(const double* bankSamples, float* out, int n);
    void choke(); // clears the envelope values

  private:
    // One sample; render and renderBlock share it.
    float next(double bankSample);
};

} // namespace korvo
