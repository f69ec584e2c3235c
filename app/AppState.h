#pragma once

#include "StandaloneHolder.h"

namespace halden {

// The save on quit: records the editor's size in the panel settings, then
// stores the processor state for the next start ("filterState") when
// startLast is on, or removes it, and writes the application settings.
void saveAppState(juce::StandalonePluginHolder* holder, bool startLast);

} // namespace halden
