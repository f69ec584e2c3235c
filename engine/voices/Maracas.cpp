#include "Maracas.h"

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

constexpr double kDefaultAttack = 0.25196850299835205; // raw 32 of 127
constexpr double kLn100 = 4.605170185988092;

} // namespace

void MaracasVoice::prepare(double sampleRate) {
    *this = MaracasVoice{};
    rate = sampleRate;
    noise.seed(0xca9565bcu, 0x38e8db09u, 0xec12c7d4u);
}

void MaracasVoice::trigger(const TriggerInputs& in) {
    const double ratio = std::clamp(std::pow(2.0, static_cast<double>(in.tune) / 12.0), 0.25, 4.0);

    // Every hit starts from silence: filters cleared, envelope at 0.
    highPass1.tune(std::min(6300.0 * ratio, 15000.0), rate);
    highPass2.tune(std::min(4600.0 * ratio, 12000.0), rate);
    highPass1.clear();
    highPass2.clear();
    env = 0.0;

    // Attack time constant: 1.2 ms at the default setting, 0.2 ms at the least.
    const double a = std::clamp(in.attackRaw, 0.0, 1.0) / kDefaultAttack;
    const double ta = std::max(0.0012 * (a * a), 0.0002);
    kAttack = std::exp(-1.0 / (ta * rate));

    // The decay falls by 40 dB in 0.85 x the decay setting.
    const double decay = in.decay;
    const double td = decay > 0.008 ? decay * 0.85 / kLn100 : 0.001476601238471056;
    kDecay = std::exp(-1.0 / (td * rate));

    target = static_cast<double>(in.drive) * 0.125;
    attacking = true;
    active = true;
    quiet.clear();
}

float MaracasVoice::render() { return next(); }

} // namespace korvo
