#pragma once

#include <juce_core/juce_core.h> // JUCE_LINUX

namespace halden {

// How the program names itself inside the files it writes and in their messages.
inline constexpr char kProductName[] = "Korvo";
inline constexpr char kProgramVersion[] = JucePlugin_VersionString; // the project version

// Where the settings files live, below the folder the framework's properties
// files start from: the home folder on Linux, so the conventional ".config"
// is named here; the library's "Application Support" folder on macOS.
#if JUCE_LINUX
inline constexpr char kSettingsFolder[] = ".config/Halden Works/Korvo";
#else
inline constexpr char kSettingsFolder[] = "Halden Works/Korvo";
#endif

} // namespace halden
