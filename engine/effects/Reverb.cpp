#include "Reverb.h"

#include "Quantise.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace korvo {

namespace {

// Comb stores below the normal float range are kept as zero. Multiplying by
// the damping never takes them there by itself (rounding holds the smallest
// denormals), and at that size they cannot change a quantised comb write.
inline float flushDenormal(float v) { return std::fabs(v) < FLT_MIN ? 0.0f : v; }

inline void advance(int& index, int length) {
    if (++index >= length)
        index = 0;
}

} // namespace

void ReverbUnit::prepare(double sampleRate, int spreadSamples) {
    rate = sampleRate;
    spread = std::clamp(spreadSamples, 0, kMaxSpread);
    feedback = tone = level = 0.0f;
    hpfFreq = -1.0f;
    highPass = HighPass{};
    for (int i = 0; i < kNumCombs; ++i) {
        const auto c = static_cast<size_t>(i);
        combLength[c] = kCombLengths[c] + spread;
        comb[c].fill(0.0f);
        combIndex[c] = 0;
        combStore[c] = 0.0f;
    }
    allpassLength = {kAllpassLengths[0] + spread, kAllpassLengths[1] + spread};
    allpass0.fill(0.0f);
    allpass1.fill(0.0f);
    allpassIndex = {0, 0};
    sleeping = true;
    silentCount = 0;
}

void ReverbUnit::refresh(float feedbackAmount, float toneAmount, float outputLevel, float highPassHz) {
    feedback = feedbackAmount;
    tone = toneAmount;
    level = outputLevel;
    if (highPassHz != hpfFreq) {
        highPass.design(highPassHz, rate);
        hpfFreq = highPassHz;
    }
}

bool ReverbUnit::canSkipSilence() const {
    const float damp = 0.75f - 0.55f * tone;
    return sleeping && highPass.w1 == 0.0 && highPass.w2 == 0.0 && feedback < 1.0f && damp >= 0.0f && damp < 1.0f;
}

// The same steps as n asleep calls of process: indices move on, and each
// comb store decays by damp once per sample until it is exactly zero.
void ReverbUnit::skipSilence(int n) {
    const float damp = 0.75f - 0.55f * tone;
    for (int i = 0; i < kNumCombs; ++i) {
        const auto k = static_cast<size_t>(i);
        combIndex[k] = (combIndex[k] + n) % combLength[k];
        for (int step = 0; step < n && combStore[k] != 0.0f; ++step)
            combStore[k] = flushDenormal(combStore[k] * damp);
    }
    for (int a = 0; a < 2; ++a) {
        const auto k = static_cast<size_t>(a);
        allpassIndex[k] = (allpassIndex[k] + n) % allpassLength[k];
    }
}

float ReverbUnit::process(float x) {
    const float c = highPass.process(x);
    const float damp = 0.75f - 0.55f * tone;

    if (sleeping) {
        if (c == 0.0f && feedback < 1.0f && damp >= 0.0f && damp < 1.0f) {
            for (int i = 0; i < kNumCombs; ++i) {
                const auto k = static_cast<size_t>(i);
                advance(combIndex[k], combLength[k]);
                combStore[k] = flushDenormal(combStore[k] * damp);
            }
            advance(allpassIndex[0], allpassLength[0]);
            advance(allpassIndex[1], allpassLength[1]);
            return 0.0f;
        }
        sleeping = false;
        silentCount = 0;
    }

    bool silent = c == 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < kNumCombs; ++i) {
        const auto k = static_cast<size_t>(i);
        auto& slot = comb[k][static_cast<size_t>(combIndex[k])];
        const float out = slot;
        combStore[k] = flushDenormal(out + (combStore[k] - out) * damp);
        slot = quantise(combStore[k] * feedback + c);
        silent = silent && slot == 0.0f && std::fabs(combStore[k]) < 0x1p-20f;
        advance(combIndex[k], combLength[k]);
        sum += out;
    }
    const float s = sum * 0.25f;

    auto& ap0 = allpass0[static_cast<size_t>(allpassIndex[0])];
    const float b0 = ap0;
    ap0 = 0.5f * b0 + s;
    const float a1 = b0 - 0.5f * s;
    auto& ap1 = allpass1[static_cast<size_t>(allpassIndex[1])];
    const float b1 = ap1;
    ap1 = 0.5f * b1 + a1;
    const float a2 = b1 - 0.5f * a1;
    silent = silent && ap0 == 0.0f && ap1 == 0.0f;
    advance(allpassIndex[0], allpassLength[0]);
    advance(allpassIndex[1], allpassLength[1]);

    // Asleep once every comb has been written with zeros for a full length.
    if (silent) {
        if (silentCount >= kCombLengths[3] - 1 + spread)
            sleeping = true;
        ++silentCount;
    } else {
        silentCount = 0;
    }
    return a2 * level;
}

void ReverbUnit::processBlock(const float* in, float* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}

} // namespace korvo
