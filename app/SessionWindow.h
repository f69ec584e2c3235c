#pragma once

#include "StandaloneHolder.h"

#include "TransportSync.h"

#include <memory>

namespace halden {

// The main window: the framework's standalone window with a native title
// bar, all three title-bar buttons, no options button, and a close button
// that saves before quitting.
class SessionWindow final : public juce::StandaloneFilterWindow {
  public:
    SessionWindow(const juce::String& title, juce::PropertySet* settings);

    void closeButtonPressed() override;
    // Null when the window holds no Korvo processor.
    TransportSync* transportSync() { return sync_.get(); }

  private:
    std::unique_ptr<TransportSync> sync_;
};

} // namespace halden
