#include "SessionWindow.h"

#include "AppState.h"
#include "PanelSettings.h"
#include "SilentClock.h"

namespace halden {

SessionWindow::SessionWindow(const juce::String& title, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow(title, juce::Colours::black, settings, false) {
    // The window was sized around the editor with the framework's own title
    // bar and frame; with the native title bar it would keep that size and
    // stretch the editor by the frame. The editor keeps its size instead.
    const auto* content = getContentComponent();
    const auto editorSize =
        content != nullptr ? juce::Point<int>(content->getWidth(), content->getHeight()) : juce::Point<int>();
    setUsingNativeTitleBar(true);
    if (editorSize.x > 0 && editorSize.y > 0)
        setContentComponentSize(editorSize.x, editorSize.y);
    setTitleBarButtonsRequired(juce::DocumentWindow::allButtons, false);
    for (auto* child : getChildren())
        if (dynamic_cast<juce::TextButton*>(child) != nullptr)
            child->setVisible(false);
    setResizable(true, false);
    // The panel plays and shows the sequencer even where no device opens.
    if (auto* holder = getPluginHolder()) {
        playOnSilentClockWithoutDevice(holder->deviceManager);
        if (auto* processor = dynamic_cast<KorvoProcessor*>(holder->processor.get()))
            sync_ = std::make_unique<TransportSync>(holder->deviceManager, *processor, settings);
    }
}

void SessionWindow::closeButtonPressed() {
    if (!saveAppStateOnQuit(getPluginHolder(), PanelSettings(true).readStartLast()))
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->setApplicationReturnValue(1);
    juce::JUCEApplicationBase::quit();
}

} // namespace halden
