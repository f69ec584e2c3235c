#pragma once

namespace korvo {

// Linked stereo feed-forward peak compressor of the master bus.
struct Compressor {
    void prepare(double sampleRate);
    // Derives threshold, slope and makeup from the amount (0..1); once per render call.
    void beginBlock(float amount);
    void process(float& left, float& right);
};

} // namespace korvo
