#pragma once

#include "ButterworthSection.h"
#include "QuietCounter.h"
#include "Taus88.h"
#include "TriggerInputs.h"

#include <array>

namespace korvo {

// Rim shot: triangle, pulse and noise under a control-rate breakpoint
// envelope, through a peaking filter and a high-pass/low-pass pair that
// follow the tuning.
struct RimShotVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
    // Renders up to n samples while the voice sounds; returns how many, the
    // last one being the sample on which it fell silent when it did.
    int renderBlock(float* out, int n);

  private:
    // One sample; render and renderBlock share it.
    float renderOne();
    struct Segment {
        float target = 0.0f;
        float duration = 0.0f; // seconds
        float curve = 0.0f;    // 0 linear, negative falls early
    };

    void loadSegment();
    void advanceEnvelope();

    double rate = 44100.0;
    double triInc = 0.0, pulseInc = 0.0; // oscillator rates, Hz
    double triPhase = 0.0;               // -1..3
    double pulsePhase = 0.0;             // 0..1

    std::array<Segment, 2> segments{};
    int segmentCount = 0, segmentIndex = 0;
    double controlRate = 0.0; // one envelope value per 64 samples
    double level = 0.0, step = 0.0, offset = 0.0, scale = 0.0;
    bool linear = false, done = false;
    int stepsLeft = 0;
    float previous = 0.0f, next = 0.0f; // control values interpolated in between
    int controlCount = 0;

    // Peaking filter at 464 Hz.
    double num0 = 0.0, num1 = 0.0, num2 = 0.0, fb1 = 0.0, fb2 = 0.0;
    double peakY1 = 0.0, peakY2 = 0.0;
    ButterworthHighPass highPass;
    ButterworthLowPass lowPass;

    Taus88 noise;
    QuietCounter quiet;
};

} // namespace korvo
