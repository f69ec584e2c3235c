#include "SnareDrum.h"

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

// The two drum-head modes at centre tune: frequency, resonance, excitation gain.
constexpr double kF1 = 173.33363849641128, kQ1 = 17.36290840370052, kA1 = 603.9411764705882;
constexpr double kF2 = 335.97634820535603, kQ2 = 10.660035817780521, kA2 = 228.27272727272725;

// The resonance scale at the default decay, where the snappy noise decays
// with a 75 ms time constant.
constexpr double kDefaultResonanceScale = 1.3279527693986892;

constexpr double kSnappyCorner = 1760.0;
constexpr double kOutCorner = 30.0;

} // namespace

void SnareDrumVoice::prepare(double sampleRate) {
    *this = SnareDrumVoice{};
    rate = sampleRate;
    click.prepare(rate);
    snappyHighPass.tune(kSnappyCorner, rate);
    outHighPass.tune(kOutCorner, rate);
    noise.seed(0x42171a67u, 0xb06aa4d2u, 0x6490b80fu);
}

void SnareDrumVoice::trigger(const TriggerInputs& in) {
    const double ratio = std::clamp(std::pow(2.0, static_cast<double>(in.tune) / 12.0), 0.05, 8.0);
    const double m = 0.35 + 1.15 * std::clamp(in.decayRaw, 0.0, 1.0);
    mode1.tune(kF1 * ratio, resonanceDivisor(kQ1 * m), rate);
    mode2.tune(kF2 * ratio, resonanceDivisor(kQ2 * m), rate);
    mix1 = 0.7071067811865476;
    mix2 = 0.7071067811865475;

    const double drive = in.drive;
    const double clickAmp = drive < 1.0 ? 1.0 : std::min(drive, 20.0);
    noiseEnv = std::clamp(in.snappyRaw, 0.0, 1.0) * clickAmp * 0.25;
    kNoise = std::exp(-1.0 / ((m / kDefaultResonanceScale) * 0.075 * rate));

    click.start(clickAmp, rate);
    active = true;
    quiet.clear();
}

[[gnu::always_inline]] inline float SnareDrumVoice::next() {
    const double e = click.next();
    const double r1 = mode1.process(kA1 * e);
    const double r2 = mode2.process(kA2 * e);
    const double body = std::tanh((r1 * mix1 + r2 * mix2) / 40.0);

    // Snappy: half-wave rectified noise, high-passed.
    noiseEnv = noiseEnv * kNoise;
    const float n = static_cast<float>(std::max(noise.next(), 0.0f) * noiseEnv);
    const float h = static_cast<float>(snappyHighPass.process(n));

    const float x = static_cast<float>(body * 40.0 * 0.1491 + h * 1.4908);
    const float o = static_cast<float>(outHighPass.process(x));

    if (std::fabs(o) < 50.0f) {
        if (quiet.update(o, 400))
            active = false;
        return o;
    }
    stopRunaway();
    return 0.0f;
}

void SnareDrumVoice::stopRunaway() {
    mode1.clear();
    mode2.clear();
    click.c = 0.0;
    click.clickLeft = 0;
    snappyHighPass.clear();
    snappyHighPass.tune(kSnappyCorner, rate);
    outHighPass.clear();
    outHighPass.tune(kOutCorner, rate);
    noiseEnv = 0.0;
    quiet.clear();
    active = false;
}

float SnareDrumVoice::render() { return next(); }

int SnareDrumVoice::renderBlock(float* out, int n) {
    int i = 0;
    while (i < n && active)
        out[i++] = next();
    return i;
}

} // namespace korvo
