#pragma once

#include "ButterworthSection.h"
#include "QuietCounter.h"
#include "Taus88.h"
#include "TriggerInputs.h"

#include <array>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace korvo {

namespace rim_shot {

constexpr int kControlPeriod = 64; // samples per envelope value
constexpr float kCurve = -42.0f;

inline double noteFrequency(double tune, double note) { return 440.0 * std::pow(2.0, (tune + note - 69.0) / 12.0); }

} // namespace rim_shot

// Rim shot: triangle, pulse and noise under a control-rate breakpoint
// envelope, through a peaking filter and a high-pass/low-pass pair that
// follow the tuning.
struct RimShotVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
    // One sample, for the engine's loops that run the voices side by side.
    float renderOne();

  private:
    struct Segment {
        float target = 0.0f;
        float duration = 0.0f; // seconds
        float curve = 0.0f;    // 0 linear, negative falls early
    };

    void loadSegment();
    void advanceEnvelope();

    double rate = 44100.0;
    double triInc = 0.0, pulseInc = 0.0;   // oscillator rates, Hz
    double triStep = 0.0, pulseStep = 0.0; // their phase steps per sample
    double triPhase = 0.0;                 // -1..3
    double pulsePhase = 0.0;               // 0..1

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

[[gnu::always_inline]] inline float RimShotVoice::renderOne() {
    using namespace rim_shot;
    if (controlCount >= kControlPeriod)
        advanceEnvelope();
    const float env = previous + (next - previous) * static_cast<float>(controlCount) * (1.0f / kControlPeriod);
    ++controlCount;

    const double tri = triPhase <= 1.0 ? triPhase : 2.0 - triPhase;
    triPhase += triStep;
    if (triPhase >= 3.0)
        triPhase -= 4.0;

    const double pulse = pulsePhase < 0.8 ? 1.0 : 0.0;
    pulsePhase = (pulsePhase >= 1.0 ? pulsePhase - 1.0 : pulsePhase) + pulseStep;

    const float x = static_cast<float>(env * tri + env * pulse + env * 0.46 * noise.next());

    const double py = x + fb1 * peakY1 + fb2 * peakY2;
    const float peaked = static_cast<float>(num0 * py + num1 * peakY1 + num2 * peakY2);
    peakY2 = peakY1;
    peakY1 = py;

    const float high = static_cast<float>(highPass.process(peaked));
    const float out = static_cast<float>(lowPass.process(high));

    if (done && quiet.update(out, 200))
        active = false;
    return out;
}

} // namespace korvo
