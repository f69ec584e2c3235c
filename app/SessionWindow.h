#pragma once

#include "StandaloneHolder.h"

namespace halden {

// The main window: the framework's standalone window with a native title
// bar, all three title-bar buttons, no options button, and a close button
// that saves before quitting.
class SessionWindow final : public juce::StandaloneFilterWindow {
  public:
    SessionWindow(const juce::String& title, juce::PropertySet* settings);

    void closeButtonPressed() override;
};

} // namespace halden
