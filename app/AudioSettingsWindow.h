#pragma once

#include "StandaloneHolder.h"

#include <functional>
#include <memory>

namespace halden::audiosettings {

// The device selector in a scrolling view with a "Done" button below it.
class Content final : public juce::Component, private juce::ComponentListener {
  public:
    explicit Content(juce::StandalonePluginHolder& holder);
    ~Content() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::AudioDeviceSelectorComponent& selector() { return *selector_; }
    std::function<void()> layoutCallback;

  private:
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector_;
    juce::Viewport viewport_;
    juce::TextButton done_{"Done"};
};

// The program's own audio and MIDI settings window: at most one at a time.
class Window final : public juce::DocumentWindow {
  public:
    Window(juce::StandalonePluginHolder& holder, juce::Component* mainWindow);

    bool keyPressed(const juce::KeyPress& key) override;
    void closeButtonPressed() override;

    juce::StandalonePluginHolder& holder;
    juce::Component::SafePointer<juce::Component> mainWindow;
};

// Opens the window, or brings the open one to the front.
void openAudioSettings(juce::StandalonePluginHolder& holder, juce::Component* mainWindow);
// Stores the device state, then removes the window on a later turn of the message loop.
void closeSettingsWindow();
// Sizes the content to the screen it is on and places the window.
void layoutSettingsWindow(bool centre);
// The window while it is open.
Window* settingsWindow();
// Removes the window at once (application shutdown).
void deleteSettingsWindow();

} // namespace halden::audiosettings
