#include "Claves.h"

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

constexpr double kCentre = 2526.332590383247;        // Hz at a ratio of 1
constexpr double kLowest = 631.5831475958117;        // a quarter of the centre
constexpr double kAlphaDivisor = 28.635642126552707; // Q about 14.32

} // namespace

void ClavesVoice::prepare(double sampleRate) {
    *this = ClavesVoice{};
    rate = sampleRate;
    click.prepare(rate);
}

void ClavesVoice::trigger(const TriggerInputs& in) {
    const double ratio = std::pow(2.0, static_cast<double>(in.tune) / 12.0);
    const double frequency = ratio < 0.25 ? kLowest : std::min(ratio, 4.0) * kCentre;
    res.tune(frequency, kAlphaDivisor, rate);

    // 0.48 at the shortest decay, 0.87 at the longest.
    const double d = in.decayRaw < 0.0 ? 0.0 : std::min(in.decayRaw, 1.0);
    K = std::max(0.0, 1.0 - 0.26 / std::pow(2.0, 2.0 * d - 1.0));

    click.start(in.drive, rate);
    active = true;
    quiet.clear();
}

float ClavesVoice::render() { return next(); }

} // namespace korvo
