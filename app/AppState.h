#pragma once

#include "StandaloneHolder.h"

namespace halden {

// The save on quit: records the editor's size in the panel settings, then
// stores the processor state for the next start ("filterState") when
// startLast is on, or removes it, and writes the application settings.
// Returns whether the application settings file now holds all of it.
bool saveAppState(juce::StandalonePluginHolder* holder, bool startLast);

// saveAppState for a quit, which says on the standard error what it could not
// do. When the settings file can't be written and startLast is on, the
// session goes into a state file of its own (in Korvo's documents folder, or
// else the temporary folder) that "Load state" opens, and the message names
// it. Returns false when the settings file was not written.
bool saveAppStateOnQuit(juce::StandalonePluginHolder* holder, bool startLast);

} // namespace halden
