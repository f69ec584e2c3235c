#pragma once

#include "HighPass.h"

#include <array>

namespace korvo {

// One side of the stereo reverb: a high-pass into four low-pass-feedback combs
// in parallel and two allpasses in series. The right unit's lengths are 23
// samples longer, which decorrelates the sides. Comb memories are quantised to
// 1/2048 so tails end in exact zeros, and the unit sleeps once it is silent.
struct ReverbUnit {
    static constexpr int kNumCombs = 4;
    static constexpr std::array<int, kNumCombs> kCombLengths = {1116, 1188, 1277, 1356};
    static constexpr std::array<int, 2> kAllpassLengths = {556, 441};
    static constexpr int kMaxSpread = 23;

    double rate = 44100.0;
    float feedback = 0.0f;
    float tone = 0.0f;
    float hpfFreq = -1.0f; // the frequency the high-pass was designed for
    float level = 0.0f;
    HighPass highPass;

    int spread = 0;
    std::array<int, kNumCombs> combLength{};
    std::array<std::array<float, kCombLengths[3] + kMaxSpread>, kNumCombs> comb{};
    std::array<int, kNumCombs> combIndex{};
    std::array<float, kNumCombs> combStore{};

    std::array<int, 2> allpassLength{};
    std::array<float, kAllpassLengths[0] + kMaxSpread> allpass0{};
    std::array<float, kAllpassLengths[1] + kMaxSpread> allpass1{};
    std::array<int, 2> allpassIndex{};

    bool sleeping = true;
    int silentCount = 0;

    // Clears every memory and puts the unit to sleep. spread is 0 or 23.
    void prepare(double sampleRate, int spreadSamples);
    // Takes new settings without touching the memories; the high-pass is
    // redesigned only when its frequency changes.
    void refresh(float feedbackAmount, float toneAmount, float outputLevel, float highPassHz);
    float process(float x);
    // process for n samples.
    void processBlock(const float* in, float* out, int n);
    // processBlock of both sides on one input. Sides whose high-passes are
    // alike in design and memories give the same filtered input, so it is
    // worked out once and the right side takes the left's memories after;
    // sides that differ run on their own. Either way, each side's output is
    // that of its own processBlock.
    static void processStereo(ReverbUnit& left, ReverbUnit& right, const float* in, float* outLeft, float* outRight,
                              int n);

    // Whether n samples of silent input would leave the unit asleep, giving
    // exact zeros; skipSilence then takes those n steps at once.
    bool canSkipSilence() const;
    void skipSilence(int n);

  private:
    // The samples of the high-pass's output through the rest of the unit.
    void takeFiltered(const float* filtered, float* out, int n);
    // One sample of the high-pass's output through the rest of the unit.
    float next(float filtered);
    // The awake steps from sample i of the high-pass's output on, until n or
    // until the unit falls asleep; returns the sample after the last one
    // taken. The comb outputs are summed in comb order.
    int renderAwake(const float* filtered, float* out, int i, int n);
};

} // namespace korvo
