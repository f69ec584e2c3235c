#pragma once

#include <cstddef>
#include <cstdint>

namespace halden {

// The panel document is compiled into the program gzipped and scrambled, so
// that its text does not sit in the binary in the clear. The scramble is an
// XOR with a keystream from a xorshift generator, so applying it twice gives
// the original bytes back: the pack tool and the program use this one function.
constexpr std::uint64_t kPanelScrambleSeed = 0x6A09E667F3BCC909ULL;
constexpr std::uint64_t kPanelScrambleMultiplier = 0x9E3779B97F4A7C15ULL;

inline void scramblePanelBytes(unsigned char* data, std::size_t size) {
    std::uint64_t x = kPanelScrambleSeed;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        data[i] ^= static_cast<unsigned char>((x * kPanelScrambleMultiplier) >> 56);
    }
}

} // namespace halden
