/*
 * Runs the processor, its transport sync and the panel server together without a window. The
 * constructor builds them in order of dependence, and the panel reaches the other two through
 * hooks. start() then serves the panel, and saving goes through the shared functions on the same
 * holder. The settings are only referenced, so they must outlive the session.
 */
#include "HeadlessSession.h"

#include "AppState.h"
#include "HostedProcessor.h"
#include "SilentClock.h"
#include "UpdateHooks.h"

#include <iostream>

namespace halden {

namespace {

// The holder must contain a KorvoProcessor, as the cast result is dereferenced directly.
KorvoProcessor& korvoProcessor(juce::StandalonePluginHolder& holder) {
    return *dynamic_cast<KorvoProcessor*>(holder.processor.get());
}

} // namespace

HeadlessSession::HeadlessSession(juce::PropertySet& settings) : settings_(settings) {
    holder_ = std::make_unique<juce::StandalonePluginHolder>(
        &settings_, false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);
    playOnSilentClockWithoutDevice(holder_->deviceManager);

    auto& processor = korvoProcessor(*holder_);
    sync_ = std::make_unique<TransportSync>(holder_->deviceManager, processor, &settings_);
    PanelHostHooks hooks;
    // Scales a base size of 1152 by 720, so 1.5 stores 1728 by 1080.
    hooks.applyScale = [&processor](float scale) {
        processor.setEditorScale(scale);
        processor.setEditorSize(juce::roundToInt(1152.0f * scale), juce::roundToInt(720.0f * scale));
    };
    hooks.zoom = [&processor] { return static_cast<double>(processor.editorScale()); };
    hooks.saveAppState = [this](bool startLast) { saveAppState(startLast); };
    // panel_ is still null here; the hook reads it when called, after the constructor has filled
    // it.
    hooks.reloadPanel = [this] { panel_->reloadPages(); };
    hooks.chooseSync = [this](const juce::String& choice) { return sync_->choose(choice); };
    hooks.sendClock = [this](bool on) { sync_->setSendClock(on); };
    hooks.syncState = [this] { return sync_->describe(); };
    connectUpdateChecker(hooks, updateCheckerOf(processor));

    PanelController::Options options;
    options.browserDialogs = true;
    options.settings = PanelSettings(true);
    // Dialogs in the browser have no folder of their own to remember.
    options.folder = RememberedFolder(juce::File(), userDocumentsFolder());
    panel_ = std::make_unique<PanelService>(processor, std::move(hooks), std::move(options));
}

// Users go before what they use: the panel's hooks call sync_, and sync_ refers to the holder's
// devices and processor.
HeadlessSession::~HeadlessSession() {
    panel_.reset();
    sync_.reset();
    holder_->stopPlaying();
    holder_.reset();
}

bool HeadlessSession::start() {
    if (!panel_->start())
        return false;
    std::cout << "Korvo panel: " << panel_->pageUrl() << std::endl;
    return true;
}

bool HeadlessSession::startLast() const { return panel_->controller().startLast(); }

// The qualified name is needed because the member hides the free function.
void HeadlessSession::saveAppState(bool startLast) { halden::saveAppState(holder_.get(), startLast); }

bool HeadlessSession::saveAppStateOnQuit() { return halden::saveAppStateOnQuit(holder_.get(), startLast()); }

} // namespace halden
