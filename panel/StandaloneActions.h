#pragma once

#include <functional>

namespace halden {

// What only the standalone application can do for its editor: the audio
// settings window and the save on quit. The application
// installs them at start; in a plug-in host they stay empty.
struct StandaloneActions {
    std::function<void()> openAudioSettings;
    std::function<void(bool startLast)> saveAppState;
    // The transport the standalone keeps time with, and the clock it sends.
    std::function<bool(const juce::String& choice)> chooseSync;
    std::function<void(bool on)> sendClock;
    std::function<juce::var()> syncState;
};

void installStandaloneActions(StandaloneActions actions);
const StandaloneActions& standaloneActions();

} // namespace halden
