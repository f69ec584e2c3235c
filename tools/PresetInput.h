#pragma once

#include "EditorHost.h"

#include <juce_core/juce_core.h>

namespace halden {

// Loads a preset file into the processor as opening it in the program does:
// the header checked, then the processor element inside it applied. Returns
// an empty text on success, otherwise the message that refuses the file
// ("Can't read the file", "Not a Korvo preset", "Made by a newer Korvo",
// "Damaged preset").
juce::String loadPresetFile(EditorHost& host, const juce::File& file);

} // namespace halden
