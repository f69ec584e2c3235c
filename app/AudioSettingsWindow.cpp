/*
 * Shows the audio device selector in one shared window that is created on demand and destroyed on
 * closing. Opening builds Content inside Window and lays it out. A later change in the selector's
 * size comes back through layoutCallback, which fits the window to its screen again. Escape, the
 * close button and Done all end in closeSettingsWindow, which stores the device state before the
 * window goes.
 */
#include "AudioSettingsWindow.h"

#include "SettingsWindowLayout.h"

namespace halden::audiosettings {

namespace {

std::unique_ptr<Window>& openWindow() {
    static std::unique_ptr<Window> window;
    return window;
}

// Reads the first bus's default layout, not its current one. Without a processor or such a bus it
// assumes no inputs and two outputs.
int channelsOf(juce::AudioProcessor* processor, bool input) {
    if (processor == nullptr)
        return input ? 0 : 2;
    if (auto* bus = processor->getBus(input, 0))
        return bus->getDefaultLayout().size();
    return input ? 0 : 2;
}

} // namespace

Content::Content(juce::StandalonePluginHolder& holder) {
    auto* processor = holder.processor.get();
    selector_ = std::make_unique<juce::AudioDeviceSelectorComponent>(
        holder.deviceManager, 0, channelsOf(processor, true), 0, channelsOf(processor, false), true,
        // The MIDI output carries the clock the standalone can send.
        true, true, false);
    selector_->setSize(500, 400);
    selector_->addComponentListener(this);
    // False leaves ownership with selector_, so the viewport must not delete it.
    viewport_.setViewedComponent(selector_.get(), false);
    viewport_.setScrollBarsShown(true, false);
    addAndMakeVisible(viewport_);
    done_.onClick = [] { closeSettingsWindow(); };
    addAndMakeVisible(done_);
}

Content::~Content() { selector_->removeComponentListener(this); }

void Content::paint(juce::Graphics& g) {
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

// At 500 by 452 the viewport is 400 high and the button sits at x 388, y 410, 96 by 32.
void Content::resized() {
    const int footer = std::min(kFooter, getHeight());
    viewport_.setBounds(0, 0, getWidth(), getHeight() - footer);
    const int buttonWidth = std::min(kButtonWidth, std::max(0, getWidth() - 32));
    done_.setBounds(getWidth() - 16 - buttonWidth, viewport_.getBottom() + 10, buttonWidth, std::max(0, footer - 20));
    // The vertical scroll bar takes width from the selector only when the selector is taller than
    // the view.
    const int scrollRoom = selector_->getHeight() > viewport_.getHeight() ? viewport_.getScrollBarThickness() : 0;
    if (selector_->getWidth() != viewport_.getWidth() - scrollRoom)
        selector_->setSize(viewport_.getWidth() - scrollRoom, selector_->getHeight());
}

void Content::componentMovedOrResized(juce::Component&, bool, bool wasResized) {
    if (!wasResized || !layoutCallback)
        return;
    // Laying out now would resize this component from inside its child's resize callback. The safe
    // pointer covers a window deleted before the message arrives.
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<Content>(this)] {
        if (safe != nullptr && safe->layoutCallback)
            safe->layoutCallback();
    });
}

Window::Window(juce::StandalonePluginHolder& h, juce::Component* main)
    : juce::DocumentWindow("Audio/MIDI Settings", juce::Colours::black, juce::DocumentWindow::closeButton, true),
      holder(h), mainWindow(main) {}

bool Window::keyPressed(const juce::KeyPress& key) {
    if (key == juce::KeyPress::escapeKey) {
        closeSettingsWindow();
        return true;
    }
    return juce::DocumentWindow::keyPressed(key);
}

void Window::closeButtonPressed() { closeSettingsWindow(); }

Window* settingsWindow() { return openWindow().get(); }

void deleteSettingsWindow() { openWindow().reset(); }

void openAudioSettings(juce::StandalonePluginHolder& holder, juce::Component* mainWindow) {
    if (auto* existing = settingsWindow()) {
        existing->setVisible(true);
        existing->toFront(true);
        return;
    }
    auto window = std::make_unique<Window>(holder, mainWindow);
    auto content = std::make_unique<Content>(holder);
    window->setBackgroundColour(content->getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
    window->setUsingNativeTitleBar(true);
    auto* contentPointer = content.get();
    // True makes the window follow the content's size, which layoutSettingsWindow relies on.
    window->setContentOwned(content.release(), true);
    window->setResizable(false, false);
    contentPointer->layoutCallback = [] { layoutSettingsWindow(false); };
    // Stored before the first layout, because layoutSettingsWindow looks the window up here and
    // does nothing without it.
    openWindow() = std::move(window);
    layoutSettingsWindow(true);
    openWindow()->setVisible(true);
    openWindow()->toFront(true);
}

void closeSettingsWindow() {
    auto* window = settingsWindow();
    if (window == nullptr)
        return;
    window->holder.saveAudioDeviceState();
    window->setVisible(false);
    // The button's click handler leads here, so deleting at once would destroy the button while
    // its callback is still running.
    juce::MessageManager::callAsync([] { deleteSettingsWindow(); });
}

void layoutSettingsWindow(bool centre) {
    auto* window = settingsWindow();
    auto* content = window != nullptr ? dynamic_cast<Content*>(window->getContentComponent()) : nullptr;
    if (content == nullptr)
        return;
    auto area = kFallbackArea;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Component* main = window->mainWindow.getComponent();
    if (main != nullptr) {
        if (const auto* display = displays.getDisplayForRect(main->getScreenBounds()))
            area = display->userArea;
    } else if (const auto* primary = displays.getPrimaryDisplay()) {
        area = primary->userArea;
    }
    // The height difference is the title bar and frame. On the 1280 by 800 fallback area, a border
    // of 40 and a selector 400 high give 500 by 452.
    const auto size =
        settingsContentSize(area, window->getHeight() - content->getHeight(), content->selector().getHeight());
    content->setSize(size.x, size.y);

    // Read after setSize, which has already resized the window around its content.
    auto bounds = window->getBounds();
    if (centre)
        bounds.setCentre(main != nullptr ? main->getScreenBounds().getCentre() : area.getCentre());
    // Clamping comes after centring, since a main window near the screen's edge could otherwise
    // pull this one outside the area.
    bounds = clampToArea(bounds, area);
    window->setBounds(bounds);
}

} // namespace halden::audiosettings
