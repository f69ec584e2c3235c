#pragma once

#include "KorvoProcessor.h"

#include <juce_core/juce_core.h>

namespace halden {

class KitLibrary;

// What the state object tells about parts the processor does not own.
struct PanelStateSources {
    const KitLibrary& kits;
    juce::var ui;      // the normalised panel settings object
    double zoom = 1.0; // editor width / 1152
    // The newer version found by the update check; nothing when the
    // processor has no update checker.
    std::optional<juce::String> update;
    // The standalone's sync choice ("sync"); void where there is none.
    juce::var sync;
};

// The complete picture the panel draws itself from ("getState"): parameter
// descriptions and values, the whole pattern, the panel settings, the kit
// lists and the options. Message thread.
juce::var buildPanelState(KorvoProcessor& processor, const PanelStateSources& sources);

// The pattern alone ("getPattern"), as the state's "seq" has it, with its
// revision in "rev", and the state's "bank" and "song" beside: what a
// revision that moved may have changed. Message thread.
juce::var buildPanelPattern(KorvoProcessor& processor);

// The parameters the panel sees: every ranged parameter with an ID, in
// host order.
juce::Array<juce::RangedAudioParameter*> panelParameters(juce::AudioProcessor& processor);

// Two lower-case hexadecimal digits per value, first value first.
juce::String velocityText(const uint8_t* values, size_t count);

} // namespace halden
