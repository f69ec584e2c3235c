#pragma once

#include "EditorHost.h"

#include <juce_core/juce_core.h>

namespace halden {

// Writes the pattern as a MIDI file into the processor's drag folder; returns
// its full path, or an empty text on failure.
juce::String writeDragMidi(EditorHost& host);

} // namespace halden
