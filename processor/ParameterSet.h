#pragma once

#include "EngineParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace korvo {

class DrumEngine;

inline constexpr int kNumHostParameters = 167;

// Every host parameter, in host order: the sound parameters, the sixteen
// mutes, "fill" and "fill_every".
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The IDs that make up a kit: everything but mutes, note map, fill and fill-every.
juce::StringArray kitParameterIds();
// The IDs that belong to one voice (its prefix and an underscore); empty above 15.
juce::StringArray voiceParameterIds(int voice);
juce::String voiceId(int voice);
juce::String voiceName(int voice);
// The ID of a voice's mute parameter, "mute_" and the voice ID.
juce::String muteParameterId(int voice);

// The "fill_every" choice for the bars between automatic fills: 2, 4, 8 and
// 16 bars are choices 1 to 4; anything else is choice 0, off.
int fillEveryChoice(int bars);
// The bars a "fill_every" value stands for: 0, 2, 4, 8 or 16; 0 for a value
// that does not round to a choice.
int fillEveryBars(float choice);

// One sound parameter as the audio thread feeds it to the engine.
struct ParameterBinding {
    juce::String id;
    std::atomic<float>* value = nullptr;
    float lastSent = 0.0f;
};

// Pointers to the plain values, resolved once at construction so the audio
// thread never looks anything up by ID.
class ParameterReaders {
  public:
    explicit ParameterReaders(juce::AudioProcessorValueTreeState& state);

    // Sends each sound parameter that changed since it was last sent; returns how many.
    int feedChanged(DrumEngine& engine);
    // Sends every sound parameter.
    void feedAll(DrumEngine& engine);

    uint16_t muteMask() const;
    // True once for each rise of "fill" to on.
    bool takeFillRequest();
    // Bars between automatic fills: 0, 2, 4, 8 or 16.
    int fillEveryBars() const;
    bool isGmNoteMap() const;

    const std::vector<ParameterBinding>& bindings() const { return bindings_; }

  private:
    static void send(DrumEngine& engine, ParameterBinding& binding, float value);

    std::vector<ParameterBinding> bindings_;
    std::array<std::atomic<float>*, kNumVoices> mutes_{};
    std::atomic<float>* fill_ = nullptr;
    std::atomic<float>* fillEvery_ = nullptr;
    std::atomic<float>* noteMap_ = nullptr;
    bool fillWasOn_ = false;
};

} // namespace korvo
