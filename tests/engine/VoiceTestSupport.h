#pragma once

#include "EngineTestSupport.h"
#include "SignalMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

namespace korvo::test {

inline constexpr double kRate = 44100.0;

inline size_t samplesOf(double seconds) { return static_cast<size_t>(seconds * kRate); }

struct Setting {
    std::string key;
    int value;
};

inline std::string keyOf(int voice, const char* suffix) {
    return std::string(kVoiceIds[static_cast<size_t>(voice)]) + suffix;
}

// A fresh engine with the given settings.
inline std::unique_ptr<DrumEngine> engineWith(const std::vector<Setting>& settings) {
    auto engine = freshEngine();
    for (const auto& s : settings)
        set(*engine, s.key, s.value);
    return engine;
}

// The engine's converted value of a key.
inline float converted(const DrumEngine& engine, const std::string& key) {
    return engine.convertedValue(findParameter(key));
}

// Renders n samples and keeps the left side (a centred voice is the same on both).
inline std::vector<float> renderLeft(DrumEngine& engine, size_t n) {
    return renderStereo(engine, static_cast<int>(n)).left;
}

// One full-velocity hit of a voice on a fresh engine, rendered for n samples.
inline std::vector<float> hit(int voice, size_t n, const std::vector<Setting>& settings = {}) {
    auto engine = engineWith(settings);
    engine->trigger(static_cast<unsigned>(voice), 127, 1.0f);
    return renderLeft(*engine, n);
}

// Renders one sample at a time while the voice sounds (at most n samples) and
// returns what it rendered; the last sample is the one after which it fell idle.
inline std::vector<float> renderUntilIdle(DrumEngine& engine, int voice, size_t n) {
    std::vector<float> out;
    float l = 0.0f, r = 0.0f;
    while (out.size() < n && engine.isSounding(voice)) {
        engine.render(&l, &r, 1);
        out.push_back(l);
    }
    return out;
}

// Index of the first sample where a and b differ (the shorter length if none).
inline size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return n;
}

inline std::vector<float> difference(const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<float> d(std::min(a.size(), b.size()));
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

// Frequency from the upward zero crossings in [begin, end), with the crossing
// instants interpolated between samples.
inline double zeroCrossingFrequency(const std::vector<float>& x, size_t begin, size_t end) {
    end = std::min(end, x.size());
    double first = -1.0, last = -1.0;
    int periods = -1;
    for (size_t i = std::max<size_t>(begin, 1); i < end; ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++periods;
        }
    }
    return periods > 0 ? periods * kRate / (last - first) : 0.0;
}

enum class Level { Peak, Rms };

// Amplitude time constant in seconds of an exponentially decaying signal over
// [begin, end): a least-squares line through the log level of consecutive
// windows (peak for tones, RMS for noise).
inline double decayTimeConstant(const std::vector<float>& x, size_t begin, size_t end, size_t window,
                                Level level = Level::Peak) {
    double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    double n = 0.0;
    for (size_t w = begin; w + window <= std::min(end, x.size()); w += window) {
        const double v = level == Level::Peak ? peak(x, w, w + window) : rms(x, w, w + window);
        if (v <= 0.0)
            continue;
        const double t = (static_cast<double>(w) + 0.5 * static_cast<double>(window)) / kRate;
        const double l = std::log(v);
        sumT += t;
        sumL += l;
        sumTT += t * t;
        sumTL += t * l;
        n += 1.0;
    }
    const double slope = (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT);
    return -1.0 / slope;
}

// Magnitude of the discrete-time Fourier transform of [begin, end) at f Hz.
inline double spectrumAt(const std::vector<float>& x, size_t begin, size_t end, double f) {
    const double w = 2.0 * std::numbers::pi * f / kRate;
    double re = 0.0, im = 0.0;
    for (size_t i = begin; i < std::min(end, x.size()); ++i) {
        const double phase = w * static_cast<double>(i - begin);
        re += x[i] * std::cos(phase);
        im -= x[i] * std::sin(phase);
    }
    return std::hypot(re, im);
}

// The frequency of the strongest spectral peak in [lo, hi] Hz: a search on a
// grid of step Hz, refined to a fiftieth of the step around the best point.
inline double spectralPeak(const std::vector<float>& x, size_t begin, size_t end, double lo, double hi, double step) {
    auto strongest = [&](double from, double to, double by) {
        double best = from, bestMagnitude = -1.0;
        for (double f = from; f <= to; f += by) {
            const double m = spectrumAt(x, begin, end, f);
            if (m > bestMagnitude) {
                bestMagnitude = m;
                best = f;
            }
        }
        return best;
    };
    const double coarse = strongest(lo, hi, step);
    return strongest(coarse - step, coarse + step, step / 50.0);
}

} // namespace korvo::test
