#pragma once

#include "EditorHost.h"

#include <juce_core/juce_core.h>

namespace halden {

// The sound file text of one voice: the header of kind "sound" with the
// voice's ID and name, and one PARAM element (id, plain value, display text)
// per voice parameter, written by the framework's XML writer. Empty for an
// index outside 0..15.
juce::String soundToText(EditorHost& host, int voice);

// Loads a sound file into the voice it was saved from, all or nothing.
// Replies {"msg": "Loaded", "voice": index} or {"msg": error}; a refused file
// changes no parameter.
juce::var soundFromBytes(EditorHost& host, const juce::MemoryBlock& bytes);

} // namespace halden
