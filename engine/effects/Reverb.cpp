#include "Reverb.h"

#include "Quantise.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

[[gnu::always_inline]] inline float ReverbUnit::next(float x) {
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

float ReverbUnit::process(float x) { return next(x); }

void ReverbUnit::processBlock(const float* in, float* out, int n) {
    int i = 0;
    while (i < n) {
        if (sleeping) {
            out[i] = next(in[i]);
            ++i;
        } else {
            i = renderAwake(in, out, i, n);
        }
    }
}

#if defined(__SSE2__)

// The awake steps of next() from sample i on, with the unit's state held in
// locals, until the block ends or the unit falls asleep; returns the sample
// after the last one taken. The four combs take their steps side by side in
// one vector register: the same single-precision operations, lane by lane,
// and the comb outputs are summed in comb order as one by one.
int ReverbUnit::renderAwake(const float* in, float* out, int i, int n) {
    const float damp = 0.75f - 0.55f * tone;
    const float outputLevel = level;
    const int restAfter = kCombLengths[3] - 1 + spread;
    HighPass hp = highPass;
    float* line0 = comb[0].data();
    float* line1 = comb[1].data();
    float* line2 = comb[2].data();
    float* line3 = comb[3].data();
    int index0 = combIndex[0], index1 = combIndex[1], index2 = combIndex[2], index3 = combIndex[3];
    const int length0 = combLength[0], length1 = combLength[1], length2 = combLength[2], length3 = combLength[3];
    __m128 store = _mm_loadu_ps(combStore.data());
    float* pass0 = allpass0.data();
    float* pass1 = allpass1.data();
    int passIndex0 = allpassIndex[0], passIndex1 = allpassIndex[1];
    const int passLength0 = allpassLength[0], passLength1 = allpassLength[1];
    int quietRun = silentCount;
    bool asleep = false;

    const __m128 dampBy = _mm_set1_ps(damp);
    const __m128 feedBy = _mm_set1_ps(feedback);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
    const __m128 smallestNormal = _mm_set1_ps(FLT_MIN);
    const __m128 quietStore = _mm_set1_ps(0x1p-20f);
    const __m128 grid = _mm_set1_ps(2048.0f);
    const __m128 wholeFrom = _mm_set1_ps(0x1p23f); // every float this large is whole
    const __m128 zero = _mm_setzero_ps();

    while (i < n && !asleep) {
        const float c = hp.process(in[i]);
        const float o0 = line0[index0], o1 = line1[index1], o2 = line2[index2], o3 = line3[index3];
        const __m128 o = _mm_setr_ps(o0, o1, o2, o3);

        // store = flushDenormal(o + (store - o) * damp)
        __m128 s = _mm_add_ps(o, _mm_mul_ps(_mm_sub_ps(store, o), dampBy));
        s = _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(s, magnitude), smallestNormal), s);
        store = s;

        // written = quantise(store * feedback + c): towards zero onto 1/2048,
        // the sign kept where the whole part is zero.
        const __m128 scaled = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(s, feedBy), _mm_set1_ps(c)), grid);
        const __m128 fits = _mm_cmplt_ps(_mm_and_ps(scaled, magnitude), wholeFrom);
        const __m128 cut = _mm_or_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(scaled)), _mm_and_ps(scaled, sign));
        const __m128 written = _mm_div_ps(_mm_or_ps(_mm_and_ps(fits, cut), _mm_andnot_ps(fits, scaled)), grid);
        alignas(16) float w[4];
        _mm_store_ps(w, written);
        line0[index0] = w[0];
        line1[index1] = w[1];
        line2[index2] = w[2];
        line3[index3] = w[3];
        const __m128 combQuiet =
            _mm_and_ps(_mm_cmpeq_ps(written, zero), _mm_cmplt_ps(_mm_and_ps(s, magnitude), quietStore));
        bool silent = c == 0.0f && _mm_movemask_ps(combQuiet) == 0xF;
        if (++index0 >= length0)
            index0 = 0;
        if (++index1 >= length1)
            index1 = 0;
        if (++index2 >= length2)
            index2 = 0;
        if (++index3 >= length3)
            index3 = 0;
        float sum = 0.0f;
        sum += o0;
        sum += o1;
        sum += o2;
        sum += o3;
        const float t = sum * 0.25f;

        float* slot0 = pass0 + passIndex0;
        const float b0 = *slot0;
        const float written0 = 0.5f * b0 + t;
        *slot0 = written0;
        const float a1 = b0 - 0.5f * t;
        float* slot1 = pass1 + passIndex1;
        const float b1 = *slot1;
        const float written1 = 0.5f * b1 + a1;
        *slot1 = written1;
        const float a2 = b1 - 0.5f * a1;
        silent = silent && written0 == 0.0f && written1 == 0.0f;
        if (++passIndex0 >= passLength0)
            passIndex0 = 0;
        if (++passIndex1 >= passLength1)
            passIndex1 = 0;

        // Asleep once every comb has been written with zeros for a full length.
        if (silent) {
            if (quietRun >= restAfter)
                asleep = true;
            ++quietRun;
        } else {
            quietRun = 0;
        }
        out[i] = a2 * outputLevel;
        ++i;
    }

    highPass = hp;
    combIndex = {index0, index1, index2, index3};
    _mm_storeu_ps(combStore.data(), store);
    allpassIndex = {passIndex0, passIndex1};
    silentCount = quietRun;
    sleeping = asleep;
    return i;
}

#else

// The awake steps of next() from sample i on, with the unit's state held in
// locals, until the block ends or the unit falls asleep; returns the sample
// after the last one taken.
int ReverbUnit::renderAwake(const float* in, float* out, int i, int n) {
    const float damp = 0.75f - 0.55f * tone;
    const float fb = feedback;
    const float outputLevel = level;
    const int restAfter = kCombLengths[3] - 1 + spread;
    HighPass hp = highPass;
    float* line0 = comb[0].data();
    float* line1 = comb[1].data();
    float* line2 = comb[2].data();
    float* line3 = comb[3].data();
    int index0 = combIndex[0], index1 = combIndex[1], index2 = combIndex[2], index3 = combIndex[3];
    const int length0 = combLength[0], length1 = combLength[1], length2 = combLength[2], length3 = combLength[3];
    float store0 = combStore[0], store1 = combStore[1], store2 = combStore[2], store3 = combStore[3];
    float* pass0 = allpass0.data();
    float* pass1 = allpass1.data();
    int passIndex0 = allpassIndex[0], passIndex1 = allpassIndex[1];
    const int passLength0 = allpassLength[0], passLength1 = allpassLength[1];
    int quietRun = silentCount;
    bool asleep = false;

    // One comb: read, low-pass into its store, write back quantised.
    auto combStep = [damp, fb](float* line, int& index, int length, float& store, float c, float& sum, bool& silent) {
        float* slot = line + index;
        const float o = *slot;
        store = flushDenormal(o + (store - o) * damp);
        const float written = quantise(store * fb + c);
        *slot = written;
        silent = silent && written == 0.0f && std::fabs(store) < 0x1p-20f;
        if (++index >= length)
            index = 0;
        sum += o;
    };

    while (i < n && !asleep) {
        const float c = hp.process(in[i]);
        bool silent = c == 0.0f;
        float sum = 0.0f;
        combStep(line0, index0, length0, store0, c, sum, silent);
        combStep(line1, index1, length1, store1, c, sum, silent);
        combStep(line2, index2, length2, store2, c, sum, silent);
        combStep(line3, index3, length3, store3, c, sum, silent);
        const float s = sum * 0.25f;

        float* slot0 = pass0 + passIndex0;
        const float b0 = *slot0;
        const float written0 = 0.5f * b0 + s;
        *slot0 = written0;
        const float a1 = b0 - 0.5f * s;
        float* slot1 = pass1 + passIndex1;
        const float b1 = *slot1;
        const float written1 = 0.5f * b1 + a1;
        *slot1 = written1;
        const float a2 = b1 - 0.5f * a1;
        silent = silent && written0 == 0.0f && written1 == 0.0f;
        if (++passIndex0 >= passLength0)
            passIndex0 = 0;
        if (++passIndex1 >= passLength1)
            passIndex1 = 0;

        // Asleep once every comb has been written with zeros for a full length.
        if (silent) {
            if (quietRun >= restAfter)
                asleep = true;
            ++quietRun;
        } else {
            quietRun = 0;
        }
        out[i] = a2 * outputLevel;
        ++i;
    }

    highPass = hp;
    combIndex = {index0, index1, index2, index3};
    combStore = {store0, store1, store2, store3};
    allpassIndex = {passIndex0, passIndex1};
    silentCount = quietRun;
    sleeping = asleep;
    return i;
}

#endif

} // namespace korvo
