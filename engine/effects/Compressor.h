#pragma once

namespace korvo {

// Linked stereo feed-forward peak compressor of the master bus, with a 6 dB
// quadratic knee. Single precision throughout.
struct Compressor {
    // Fixed at prepare: peak release (35 ms), attack (3 ms), release (120 ms).
    float peakRelease = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;

    // Derived from the amount by beginBlock.
    float thresholdDb = 10.0f;
    float slope = 0.0f;
    float makeupDb = 0.0f;
    float belowKnee = 0.0f; // peaks below it are under the knee for certain

    // Running state; only prepare clears it, so a bypassed compressor resumes
    // where it stopped.
    float peak = 0.0f;
    float reductionDb = 0.0f;
    // The gain's exponent of the last sample and the gain itself.
    float lastExponent = 0.0f;
    float lastGain = 1.0f;

    void prepare(double sampleRate);
    // Derives threshold, slope and makeup from the amount (0..1); once per render call.
    void beginBlock(float amount);
    void process(float& left, float& right);
    // process for n samples in place.
    void processBlock(float* left, float* right, int n);

  private:
    void next(float& left, float& right);
};

} // namespace korvo
