#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Measures of rendered signals that the tests of every folder share.
namespace korvo::test {

// Largest magnitude in [begin, end).
inline float peak(const std::vector<float>& x, size_t begin, size_t end) {
    float p = 0.0f;
    for (size_t i = begin; i < std::min(end, x.size()); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

inline float peak(const std::vector<float>& x) { return peak(x, 0, x.size()); }

// Root mean square over [begin, end); 0 for an empty stretch.
inline double rms(const std::vector<float>& x, size_t begin, size_t end) {
    end = std::min(end, x.size());
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0.0;
}

// 64-bit FNV-1a over the bits of each sample, low byte first: a different
// value for a change of a single bit anywhere.
struct SampleHash {
    uint64_t value = 0xcbf29ce484222325ull;

    void add(float sample) {
        uint32_t bits = std::bit_cast<uint32_t>(sample);
        for (int i = 0; i < 4; ++i) {
            value ^= bits & 0xffu;
            value *= 0x100000001b3ull;
            bits >>= 8;
        }
    }
};

inline uint64_t hashOf(const std::vector<float>& samples) {
    SampleHash hash;
    for (float s : samples)
        hash.add(s);
    return hash.value;
}

} // namespace korvo::test
