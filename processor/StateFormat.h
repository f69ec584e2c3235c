#pragma once

#include "MidiLearn.h"
#include "Pattern.h"
#include "PatternStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace halden {

// The version of the saved state and of the preset element. Version 2 added
// the send parameters bd_rev and bd_dly, 3 the accents and the accent amount,
// 4 the seed, the step details and the repeat fades, 5 the learned MIDI
// controls, 6 the bank of sixteen patterns and the song; every older
// version still loads.
inline constexpr int kStateVersion = 6;

// A saved state or preset that passed every check: the parameter tree to
// load (sound parameters only, without kit attributes and the sequencer)
// and the pattern.
struct CheckedState {
    juce::ValueTree parameters;
    korvo::Pattern pattern;
    // The bank, its selected pattern being pattern's lanes. Before version 6
    // the bank holds that one pattern, first, and no song.
    korvo::PatternBank bank;
    // Version 5 on: the learned controls (none when the "LEARN" element is
    // left out). Older versions say nothing about them.
    std::optional<korvo::MidiLearnMap> learned;
};

// The XML inside the framework's state envelope; nothing when the envelope
// is damaged or its text is not valid UTF-8.
std::unique_ptr<juce::XmlElement> stateXmlFromBinary(const void* data, int size);

// Parses and checks a "KorvoState" element of versions 1 to kStateVersion
// against the processor's parameters. Nothing when any check fails.
std::optional<CheckedState> checkState(const juce::XmlElement& element, juce::AudioProcessor& processor);

// Whether the element's version is a whole number above kStateVersion: a
// state or preset that a newer program wrote.
bool isNewerState(const juce::XmlElement& element);

} // namespace halden
