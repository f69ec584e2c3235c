#include "SessionWindow.h"

#include "AppState.h"
#include "PanelSettings.h"

namespace halden {

SessionWindow::SessionWindow(const juce::String& title, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow(title, juce::Colours::black, settings, false) {
    setUsingNativeTitleBar(true);
    if (auto* content = getContentComponent();
        content != nullptr && content->getWidth() > 0 && content->getHeight() > 0)
        setSize(content->getWidth(), content->getHeight());
    setTitleBarButtonsRequired(juce::DocumentWindow::allButtons, false);
    for (auto* child : getChildren())
        if (dynamic_cast<juce::TextButton*>(child) != nullptr)
            child->setVisible(false);
    setResizable(true, false);
}

void SessionWindow::closeButtonPressed() {
    saveAppState(getPluginHolder(), PanelSettings(true).readStartLast());
    juce::JUCEApplicationBase::quit();
}

} // namespace halden
