#pragma once

#include "EditorHost.h"

#include <juce_core/juce_core.h>

namespace halden {

// The preset file text: the header of kind "preset" around the processor's
// preset element. Empty when the processor gives no preset element.
juce::String presetToText(EditorHost& host);

// Loads a preset file's bytes into the processor, all or nothing. Replies
// {"msg": "Loaded", "reload": true} or {"msg": error}; a preset element of a
// state version above ours is "Made by a newer Korvo".
juce::var presetFromBytes(EditorHost& host, const juce::MemoryBlock& bytes);

} // namespace halden
