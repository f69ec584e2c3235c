#include "Compressor.h"

#include <algorithm>
#include <cmath>

namespace korvo {

void Compressor::prepare(double sampleRate) {
    const float rate = static_cast<float>(sampleRate);
    peakRelease = std::exp(-1.0f / (0.035f * rate));
    attack = std::exp(-1.0f / (0.003f * rate));
    release = std::exp(-1.0f / (0.12f * rate));
    peak = 0.0f;
    reductionDb = 0.0f;
}

void Compressor::beginBlock(float amount) {
    // Threshold +10 .. -8 dB, ratio 2:1 .. 5:1, makeup 0 .. 8.8 dB.
    thresholdDb = 10.0f - 18.0f * amount;
    slope = 1.0f - 1.0f / (3.0f * amount + 2.0f);
    makeupDb = 2.2f * amount + 6.6f * amount * amount;
}

void Compressor::process(float& left, float& right) {
    const float x = std::max(std::fabs(left), std::fabs(right));
    peak = peak < x ? x : peak * peakRelease;
    const float level = peak > 1e-9f ? 20.0f * std::log10(peak) : -120.0f;

    const float over = level - thresholdDb;
    float target = 0.0f;
    if (over >= 3.0f)
        target = -over * slope;
    else if (over > -3.0f)
        target = -(over + 3.0f) * (over + 3.0f) / 12.0f * slope;

    const float k = target < reductionDb ? attack : release;
    reductionDb = target + (reductionDb - target) * k;

    const float gain = std::pow(10.0f, (reductionDb + makeupDb) / 20.0f);
    left *= gain;
    right *= gain;
}

void Compressor::processBlock(float* left, float* right, int n) {
    for (int i = 0; i < n; ++i)
        process(left[i], right[i]);
}

} // namespace korvo
