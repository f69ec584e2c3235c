#pragma once

#include "MixParts.h"
#include "Voices.h"

#include <array>

namespace korvo {

class DrumEngine;

// Renders the engine, which runs at 44,100 Hz, at the device rate by linear
// interpolation, in chunks of at most 256 engine samples.
class RateAdaptor {
  public:
    static constexpr int kChunk = 256;
    static constexpr double kEngineRate = 44100.0;

    void prepare(double deviceRate);
    // Forgets the per-voice history (when the routing of voice outputs changes).
    void resetVoiceHistory();

    // right may be null: the output is then mono, (left + right) / 2.
    // voiceOutputs may be null or hold null entries; so may parts, the
    // mix's parts (kPartChannels outputs, see MixParts.h).
    void render(DrumEngine& engine, float* left, float* right, float* const* voiceOutputs, int numSamples);
    void render(DrumEngine& engine, float* left, float* right, float* const* voiceOutputs, float* const* parts,
                int numSamples);

    // Samples of delay the interpolation adds at a device rate.
    static int latencyFor(double deviceRate);

  private:
    void renderDirect(DrumEngine& engine, float* left, float* right, float* const* voiceOutputs, float* const* parts,
                      int numSamples);
    int plannedOutputs(int wanted, int& engineSamples) const;

    // Left, right, the voices' own outputs, then the mix's parts.
    static constexpr int kFirstPart = 2 + kNumVoices;
    static constexpr int kChannels = kFirstPart + kPartChannels;

    double deviceRate_ = kEngineRate;
    double step_ = 1.0;
    double position_ = 0.0;
    std::array<float, kChannels> previous_{};
    std::array<float, kChannels> current_{};
    std::array<std::array<float, kChunk>, kChannels> buffers_{};
};

} // namespace korvo
