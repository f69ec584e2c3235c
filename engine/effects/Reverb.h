#pragma once

namespace korvo {

// One side of the stereo reverb; the right unit's lengths are 23 samples longer.
struct ReverbUnit {
    void prepare(double sampleRate, int spread);
    void refresh(float feedback, float tone, float level, float hpfFreq);
    float process(float x);
};

} // namespace korvo
