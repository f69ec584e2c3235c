#include "Compressor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvo {

void Compressor::prepare(double sampleRate) {
    const float rate = static_cast<float>(sampleRate);
    peakRelease = std::exp(-1.0f / (0.035f * rate));
    attack = std::exp(-1.0f / (0.003f * rate));
    release = std::exp(-1.0f / (0.12f * rate));
    peak = 0.0f;
    reductionDb = 0.0f;
    lastExponent = std::numeric_limits<float>::quiet_NaN();
    lastGain = 1.0f;
}

void Compressor::beginBlock(float amount) {
    // Threshold +10 .. -8 dB, ratio 2:1 .. 5:1, makeup 0 .. 8.8 dB.
    thresholdDb = 10.0f - 18.0f * amount;
    slope = 1.0f - 1.0f / (3.0f * amount + 2.0f);
    makeupDb = 2.2f * amount + 6.6f * amount * amount;
    // A peak 1 % below the lower end of the knee is under it by 0.087 dB,
    // far more than the rounding of the level: its target is 0 whatever the
    // level's last bits, so the logarithm need not be taken.
    belowKnee = static_cast<float>(std::pow(10.0, (static_cast<double>(thresholdDb) - 3.0) / 20.0) * 0.99);
}

[[gnu::always_inline]] inline void Compressor::next(float& left, float& right) {
    const float x = std::max(std::fabs(left), std::fabs(right));
    peak = peak < x ? x : peak * peakRelease;

    float target = 0.0f;
    if (!(peak < belowKnee)) {
        const float level = peak > 1e-9f ? 20.0f * std::log10(peak) : -120.0f;
        const float over = level - thresholdDb;
        if (over >= 3.0f)
            target = -over * slope;
        else if (over > -3.0f)
            target = -(over + 3.0f) * (over + 3.0f) * (1.0f / 12.0f) * slope;
    }

    const float k = target < reductionDb ? attack : release;
    reductionDb = target + (reductionDb - target) * k;

    // The gain holds still while the reduction does (the makeup alone once
    // the reduction has died away): the power is taken only when it moves.
    const float exponent = (reductionDb + makeupDb) * 0.05f;
    if (exponent != lastExponent) {
        lastExponent = exponent;
        lastGain = std::pow(10.0f, exponent);
    }
    left *= lastGain;
    right *= lastGain;
}

void Compressor::process(float& left, float& right) { next(left, right); }

void Compressor::processBlock(float* left, float* right, int n) {
    for (int i = 0; i < n; ++i)
        next(left[i], right[i]);
}

} // namespace korvo
