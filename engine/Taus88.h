#pragma once

#include <bit>
#include <cstdint>

namespace korvo {

// Three-component combined Tausworthe generator. Every noise source in the
// engine owns one, seeded with its own three words.
struct Taus88 {
    uint32_t w1 = 0, w2 = 0, w3 = 0;

    void seed(uint32_t a, uint32_t b, uint32_t c) {
        w1 = a;
        w2 = b;
        w3 = c;
    }

    // Uniform in [-1, 1).
    float next() {
        w1 = ((w1 & 0xFFFFFFFEu) << 12) ^ (((w1 << 13) ^ w1) >> 19);
        w2 = ((w2 & 0xFFFFFFF8u) << 4) ^ (((w2 << 2) ^ w2) >> 25);
        w3 = ((w3 & 0xFFFFFFF0u) << 17) ^ (((w3 << 3) ^ w3) >> 11);
        const uint32_t bits = ((w1 ^ w2 ^ w3) >> 9) | 0x40000000u;
        return std::bit_cast<float>(bits) - 3.0f;
    }
};

} // namespace korvo
