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

[[gnu::always_inline]] inline float ReverbUnit::next(float filtered) {
    if (sleeping) {
        const float damp = 0.75f - 0.55f * tone;
        if (filtered == 0.0f && feedback < 1.0f && damp >= 0.0f && damp < 1.0f) {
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
    float out = 0.0f;
    renderAwake(&filtered, &out, 0, 1);
    return out;
}

float ReverbUnit::process(float x) { return next(highPass.process(x)); }

namespace {

// The high-pass runs ahead over a stretch of this many samples; the combs
// take its output.
constexpr int kStretch = 256;

bool sameHighPass(const HighPass& a, const HighPass& b) {
    return a.w1 == b.w1 && a.w2 == b.w2 && a.c.b0 == b.c.b0 && a.c.b1 == b.c.b1 && a.c.b2 == b.c.b2 &&
           a.c.a1 == b.c.a1 && a.c.a2 == b.c.a2;
}

} // namespace

void ReverbUnit::takeFiltered(const float* filtered, float* out, int n) {
    int i = 0;
    while (i < n) {
        if (sleeping) {
            out[i] = next(filtered[i]);
            ++i;
        } else {
            i = renderAwake(filtered, out, i, n);
        }
    }
}

void ReverbUnit::processBlock(const float* in, float* out, int n) {
    float filtered[kStretch];
    for (int from = 0; from < n; from += kStretch) {
        const int length = std::min(kStretch, n - from);
        for (int i = 0; i < length; ++i)
            filtered[i] = highPass.process(in[from + i]);
        takeFiltered(filtered, out + from, length);
    }
}

void ReverbUnit::processStereo(ReverbUnit& left, ReverbUnit& right, const float* in, float* outLeft, float* outRight,
                               int n) {
    if (!sameHighPass(left.highPass, right.highPass)) {
        left.processBlock(in, outLeft, n);
        right.processBlock(in, outRight, n);
        return;
    }
    float filtered[kStretch];
    for (int from = 0; from < n; from += kStretch) {
        const int length = std::min(kStretch, n - from);
        for (int i = 0; i < length; ++i)
            filtered[i] = left.highPass.process(in[from + i]);
        left.takeFiltered(filtered, outLeft + from, length);
        right.takeFiltered(filtered, outRight + from, length);
    }
    right.highPass = left.highPass;
}

namespace {

// The four combs' low-pass stores during a run of awake steps, and one step
// of all four: each reads its line's output o, low-passes it into its store
// and gives the quantised value to write back. With SSE2 the four take their
// step side by side in one vector register, with the same single-precision
// operations lane by lane.
#if defined(__SSE2__)

class CombStores {
  public:
    CombStores(const std::array<float, ReverbUnit::kNumCombs>& stores, float damp, float feedback)
        : store_(_mm_loadu_ps(stores.data())), dampBy_(_mm_set1_ps(damp)), feedBy_(_mm_set1_ps(feedback)) {}

    void save(std::array<float, ReverbUnit::kNumCombs>& stores) const { _mm_storeu_ps(stores.data(), store_); }

    // Returns whether every comb wrote zero and holds less than 2^-20.
    bool step(const float (&o)[4], float c, float (&written)[4]) {
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
        const __m128 grid = _mm_set1_ps(2048.0f);
        const __m128 wholeFrom = _mm_set1_ps(0x1p23f); // every float this large is whole
        const __m128 out = _mm_loadu_ps(o);

        // store = flushDenormal(o + (store - o) * damp)
        __m128 s = _mm_add_ps(out, _mm_mul_ps(_mm_sub_ps(store_, out), dampBy_));
        s = _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(s, magnitude), _mm_set1_ps(FLT_MIN)), s);
        store_ = s;

        // written = quantise(store * feedback + c): towards zero onto 1/2048,
        // the sign kept where the whole part is zero.
        const __m128 scaled = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(s, feedBy_), _mm_set1_ps(c)), grid);
        const __m128 fits = _mm_cmplt_ps(_mm_and_ps(scaled, magnitude), wholeFrom);
        const __m128 cut = _mm_or_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(scaled)), _mm_and_ps(scaled, sign));
        const __m128 w =
            _mm_mul_ps(_mm_or_ps(_mm_and_ps(fits, cut), _mm_andnot_ps(fits, scaled)), _mm_set1_ps(1.0f / 2048.0f));
        _mm_storeu_ps(written, w);
        const __m128 quiet = _mm_and_ps(_mm_cmpeq_ps(w, _mm_setzero_ps()),
                                        _mm_cmplt_ps(_mm_and_ps(s, magnitude), _mm_set1_ps(0x1p-20f)));
        return _mm_movemask_ps(quiet) == 0xF;
    }

  private:
    __m128 store_;
    __m128 dampBy_, feedBy_;
};

#else

class CombStores {
  public:
    CombStores(const std::array<float, ReverbUnit::kNumCombs>& stores, float damp, float feedback)
        : store_(stores), damp_(damp), feedback_(feedback) {}

    void save(std::array<float, ReverbUnit::kNumCombs>& stores) const { stores = store_; }

    // Returns whether every comb wrote zero and holds less than 2^-20.
    bool step(const float (&o)[4], float c, float (&written)[4]) {
        bool quiet = true;
        for (size_t k = 0; k < store_.size(); ++k) {
            store_[k] = flushDenormal(o[k] + (store_[k] - o[k]) * damp_);
            written[k] = quantise(store_[k] * feedback_ + c);
            quiet = quiet && written[k] == 0.0f && std::fabs(store_[k]) < 0x1p-20f;
        }
        return quiet;
    }

  private:
    std::array<float, ReverbUnit::kNumCombs> store_;
    float damp_, feedback_;
};

#endif

} // namespace

int ReverbUnit::renderAwake(const float* filtered, float* out, int i, int n) {
    const float outputLevel = level;
    const int restAfter = kCombLengths[3] - 1 + spread;
    CombStores stores(combStore, 0.75f - 0.55f * tone, feedback);
    float* line0 = comb[0].data();
    float* line1 = comb[1].data();
    float* line2 = comb[2].data();
    float* line3 = comb[3].data();
    int index0 = combIndex[0], index1 = combIndex[1], index2 = combIndex[2], index3 = combIndex[3];
    const int length0 = combLength[0], length1 = combLength[1], length2 = combLength[2], length3 = combLength[3];
    float* pass0 = allpass0.data();
    float* pass1 = allpass1.data();
    int passIndex0 = allpassIndex[0], passIndex1 = allpassIndex[1];
    const int passLength0 = allpassLength[0], passLength1 = allpassLength[1];
    int quietRun = silentCount;
    bool asleep = false;

    while (i < n && !asleep) {
        // A stretch in which no line's index wraps: each line is read and
        // written at its start plus t.
        const int run = std::min({n - i, length0 - index0, length1 - index1, length2 - index2, length3 - index3,
                                  passLength0 - passIndex0, passLength1 - passIndex1});
        float* const at0 = line0 + index0;
        float* const at1 = line1 + index1;
        float* const at2 = line2 + index2;
        float* const at3 = line3 + index3;
        float* const passAt0 = pass0 + passIndex0;
        float* const passAt1 = pass1 + passIndex1;
        const float* const from = filtered + i;
        float* const to = out + i;
        int t = 0;
        while (t < run) {
            const float c = from[t];
            const float o[4] = {at0[t], at1[t], at2[t], at3[t]};
            float w[4];
            bool silent = stores.step(o, c, w) && c == 0.0f;
            at0[t] = w[0];
            at1[t] = w[1];
            at2[t] = w[2];
            at3[t] = w[3];
            float sum = 0.0f;
            sum += o[0];
            sum += o[1];
            sum += o[2];
            sum += o[3];
            const float x = sum * 0.25f;

            const float b0 = passAt0[t];
            const float written0 = 0.5f * b0 + x;
            passAt0[t] = written0;
            const float a1 = b0 - 0.5f * x;
            const float b1 = passAt1[t];
            const float written1 = 0.5f * b1 + a1;
            passAt1[t] = written1;
            const float a2 = b1 - 0.5f * a1;
            silent = silent && written0 == 0.0f && written1 == 0.0f;

            // Asleep once every comb has been written with zeros for a full length.
            if (silent) {
                if (quietRun >= restAfter)
                    asleep = true;
                ++quietRun;
            } else {
                quietRun = 0;
            }
            to[t] = a2 * outputLevel;
            ++t;
            if (asleep)
                break;
        }
        auto moveOn = [t](int& index, int length) {
            index += t;
            if (index >= length)
                index = 0;
        };
        moveOn(index0, length0);
        moveOn(index1, length1);
        moveOn(index2, length2);
        moveOn(index3, length3);
        moveOn(passIndex0, passLength0);
        moveOn(passIndex1, passLength1);
        i += t;
    }

    combIndex = {index0, index1, index2, index3};
    stores.save(combStore);
    allpassIndex = {passIndex0, passIndex1};
    silentCount = quietRun;
    sleeping = asleep;
    return i;
}

} // namespace korvo
