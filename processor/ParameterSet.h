#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace korvo {
class DrumEngine;
}

namespace halden {

// Every host parameter of the parameter table, in its order: integers 0..127,
// choices and switches.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The IDs that make up a kit: every sound parameter but the note map.
juce::StringArray kitParameterIds();
// The IDs that belong to one voice (its prefix and an underscore); empty above 15.
juce::StringArray voiceParameterIds(int voice);
juce::String voiceId(int voice);
juce::String voiceName(int voice);
// The ID of a voice's mute parameter, "mute_" and the voice ID.
juce::String muteParameterId(int voice);

// The parameters' plain values as the audio thread reads them, by row of the
// parameter table, resolved once at construction: the audio thread hands the
// engine whole numbers by row and never looks anything up by ID.
class ParameterReaders {
  public:
    explicit ParameterReaders(juce::AudioProcessorValueTreeState& state);

    // Sends each sound parameter that changed since it was last sent; returns how many.
    int feedChanged(korvo::DrumEngine& engine);
    // Audio thread: a learned control's value, read in place of the
    // parameter's own (and a sound parameter's sent at once) until the
    // message thread has set the parameter to it. Returns the hold's number
    // for delivered().
    uint32_t hold(korvo::DrumEngine& engine, int row, float value);
    // Message thread: the parameter now has the value of that hold; once it
    // is the row's latest, the parameter is read again.
    void delivered(int row, uint32_t hold);
    // The whole value read now, with a held one in place: 0..127, a
    // choice's index, or 0 or 1.
    int wholeValueOf(int row) const;
    // Sends every sound parameter.
    void feedAll(korvo::DrumEngine& engine);

    uint16_t muteMask() const;
    // True once for each rise of "fill" to on.
    bool takeFillRequest();
    // Bars between automatic fills: 0, 2, 4, 8 or 16.
    int fillEveryBars() const;
    bool isGmNoteMap() const;

  private:
    float load(int row) const;
    void send(korvo::DrumEngine& engine, int row, float value);
    void releaseHeld();

    std::array<std::atomic<float>*, korvo::kNumHostParameters> values_{};
    // NaN where nothing is held. Written by the audio thread only.
    std::array<std::atomic<float>, korvo::kNumHostParameters> held_{};
    std::array<uint32_t, korvo::kNumHostParameters> holds_{};
    std::array<std::atomic<uint32_t>, korvo::kNumHostParameters> delivered_{};
    bool anyHeld_ = false;
    std::array<float, korvo::kNumSoundParameters> lastSent_{};
    bool fillWasOn_ = false;
};

} // namespace halden
