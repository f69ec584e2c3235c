#pragma once

#include "EditorHost.h"

#include <juce_core/juce_core.h>

namespace halden {

// A state file holds the processor's whole state exactly as the processor
// saves it for a host (getStateInformation): every parameter, the pattern,
// the kit, the editor size and the output options.
juce::MemoryBlock stateToBytes(EditorHost& host);

// Loads a state file's bytes into the processor, all or nothing. Replies
// {"msg": "Loaded", "reload": true}, or {"msg": error} with nothing changed:
// "Not a Korvo state", "Made by a newer Korvo" or "Damaged state".
juce::var stateFromBytes(EditorHost& host, const juce::MemoryBlock& bytes);

} // namespace halden
