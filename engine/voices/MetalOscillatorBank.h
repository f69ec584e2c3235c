#pragma once

namespace korvo {

// Six free-running square oscillators shared by the four metallic voices.
struct MetalOscillatorBank {
    void prepare(double sampleRate);
    void retune(double ratio);
    void advance();        // one step, no output
    double renderSample(); // one step, band-limited sum
    double phaseOf(int i) const;
};

} // namespace korvo
