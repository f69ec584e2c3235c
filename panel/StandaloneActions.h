#pragma once

#include <functional>

namespace halden {

// What only the standalone application can do for its editor: the audio
// settings window and the save on quit. The application
// installs them at start; in a plug-in host they stay empty.
struct StandaloneActions {
    std::function<void()> openAudioSettings;
    std::function<void(bool startLast)> saveAppState;
};

void installStandaloneActions(StandaloneActions actions);
const StandaloneActions& standaloneActions();

} // namespace halden
