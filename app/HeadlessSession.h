#pragma once

#include "StandaloneHolder.h"

#include "PanelService.h"
#include "TransportSync.h"

#include <memory>

namespace halden {

// Korvo without a window: the processor plays on the default audio device
// when one opens, otherwise on the silent clock, and the panel is served to
// any browser on this machine at the address printed on standard output.
// File dialogs are the browser's.
class HeadlessSession {
  public:
    explicit HeadlessSession(juce::PropertySet& settings);
    ~HeadlessSession();

    // Starts the panel server and prints its address; false when it could not.
    bool start();
    // Stores or removes the processor state for the next start.
    void saveAppState(bool startLast);
    // The same on quit, saying what could not be saved; false when the
    // settings file was not written.
    bool saveAppStateOnQuit();
    bool startLast() const;

  private:
    juce::PropertySet& settings_;
    std::unique_ptr<juce::StandalonePluginHolder> holder_;
    std::unique_ptr<TransportSync> sync_;
    std::unique_ptr<PanelService> panel_;
};

} // namespace halden
