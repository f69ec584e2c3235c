/*
 * Sets up and triggers a snare in which a click rings two tuned resonators while a decaying
 * envelope shapes high-passed noise; next() mixes the two per sample. prepare() must run before
 * trigger(), whose tunings and decay factors are computed from rate.
 */
#include "SnareDrum.h"

#include <algorithm>
#include <cmath>

namespace korvo {

using namespace snare_drum;

void SnareDrumVoice::prepare(double sampleRate) {
    *this = SnareDrumVoice{};
    rate = sampleRate;
    click.prepare(rate);
    snappyHighPass.tune(kSnappyCorner, rate);
    outHighPass.tune(kOutCorner, rate);
    noise.seed(0x42171a67u, 0xb06aa4d2u, 0x6490b80fu);
}

void SnareDrumVoice::trigger(const TriggerInputs& in) {
    // At tune 12 the ratio is 2, an octave up for both modes.
    const double ratio = std::clamp(std::pow(2.0, static_cast<double>(in.tune) / 12.0), 0.05, 8.0);
    const double m = 0.35 + 1.15 * std::clamp(in.decayRaw, 0.0, 1.0);
    mode1.tune(kF1 * ratio, resonanceDivisor(kQ1 * m), rate);
    mode2.tune(kF2 * ratio, resonanceDivisor(kQ2 * m), rate);
    mix1 = 0.7071067811865476;
    mix2 = 0.7071067811865475;

    const double drive = in.drive;
    const double clickAmp = drive < 1.0 ? 1.0 : std::min(drive, 20.0);
    noiseEnv = std::clamp(in.snappyRaw, 0.0, 1.0) * clickAmp * 0.25;
    // decayRaw 0 gives m = 0.35 and a time constant near 20 ms; decayRaw 1 gives m = 1.5 and about
    // 85 ms.
    kNoise = std::exp(-1.0 / ((m / kDefaultResonanceScale) * 0.075 * rate));

    click.start(clickAmp, rate);
    active = true;
    quiet.clear();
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

} // namespace korvo
