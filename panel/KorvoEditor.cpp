/*
 * Shows the panel's web view in a JUCE editor and keeps its size in step with the processor. The
 * service has to start before makePanel(), which builds the view from the service's address. The
 * hooks lead back from the service to the editor for scale, keyboard, reloading and file drags,
 * and they allow for a view or service that is not there. Size changes come together in resized(),
 * which stores them in the processor.
 */
#include "KorvoEditor.h"

#include "DragMidi.h"
#include "HostedProcessor.h"
#include "PanelProblem.h"
#include "StandaloneActions.h"
#include "UpdateHooks.h"

namespace halden {

KorvoEditor::KorvoEditor(KorvoProcessor& korvo) : juce::AudioProcessorEditor(korvo), processor_(korvo) {
    PanelController::Options options;
    options.settings = PanelSettings(processor_.isStandalone());
    service_ = std::make_unique<PanelService>(processor_, makeHooks(), std::move(options));
    service_->start();
    makePanel();

    setResizable(true, false);
    setResizeLimits(kMinWidth, kMinHeight, kMaxSize, kMaxSize);
    if (!processor_.isStandalone())
        getConstrainer()->setFixedAspectRatio(1.6);

    if (processor_.isStandalone() && processor_.editorSize().x == 0) {
        const auto settings = PanelSettings(true).load();
        const int w = settings.getProperty("winW", 0), h = settings.getProperty("winH", 0);
        if (w >= kMinWidth && h >= kMinHeight)
            processor_.setEditorSize(w, h);
    }
    // A stored size wins over the scale. Without one, a scale of 1 opens the editor at 1152 by
    // 720.
    const auto stored = processor_.editorSize();
    if (stored.x >= kMinWidth && stored.y >= kMinHeight)
        setSize(stored.x, stored.y);
    else
        applyScale(processor_.editorScale());
    // Until this is set, resized() only lays out the view, so the sizes passed through during
    // construction are not stored.
    constructed_ = true;
}

KorvoEditor::~KorvoEditor() {
    if (!processor_.isStandalone())
        setKeyboardWanted(false);
    // The view goes before the service that serves its page. A hook called while the service
    // closes then finds panel_ null and does nothing, or answers false.
    panel_.reset();
    service_.reset();
}

PanelHostHooks KorvoEditor::makeHooks() {
    PanelHostHooks hooks;
    hooks.applyScale = [this](float scale) { applyScale(scale); };
    // Taken from the width alone: 1728 pixels give 1.5.
    hooks.zoom = [this] { return static_cast<double>(getWidth()) / kBaseWidth; };
    hooks.setKeyboardWanted = [this](bool wanted) { setKeyboardWanted(wanted); };
    // Every page loads itself again, with the panel settings it has now.
    hooks.reloadPanel = [this] {
        // The hooks are handed over while the service is still being constructed, when service_ is
        // null.
        if (service_ != nullptr)
            service_->reloadPages();
    };
    hooks.dragFile = [this](const juce::File& file, std::function<void(bool)> done) {
        if (panel_ != nullptr)
            panel_->dragFile(file, std::move(done));
        else
            done(false);
    };
    const auto& actions = standaloneActions();
    hooks.openAudioSettings = actions.openAudioSettings;
    hooks.saveAppState = actions.saveAppState;
    hooks.chooseSync = actions.chooseSync;
    hooks.sendClock = actions.sendClock;
    hooks.syncState = actions.syncState;
    connectUpdateChecker(hooks, updateCheckerOf(processor_));
    return hooks;
}

void KorvoEditor::paint(juce::Graphics& g) {
    g.fillAll(juce::Colour(PanelView::kBackground[0], PanelView::kBackground[1], PanelView::kBackground[2]));
}

void KorvoEditor::makePanel() {
    const auto keys = processor_.isStandalone() ? PanelView::Keys::OnClick : PanelView::Keys::OnRequest;
    // Rebuilding destroys the view that makes this callback, so it is posted to run after the
    // callback has returned. The safe pointer covers an editor closed in the meantime.
    panel_ = std::make_unique<PanelView>(
        service_->pageUrl(),
        [safe = juce::Component::SafePointer<KorvoEditor>(this)] {
            juce::MessageManager::callAsync([safe] {
                if (safe != nullptr)
                    safe->rebuildPanel();
            });
        },
        keys);
    addAndMakeVisible(*panel_);
    panel_->toFront(false);
}

void KorvoEditor::rebuildPanel() {
    // Counts 0, 1 and 2 rebuild the view; the fourth call and later ones show the problem instead.
    if (restartCount_++ >= 3) {
        if (panel_ != nullptr)
            panel_->showProblem(panelProblem::panelStopped(service_->pageUrl()));
        return;
    }
    removeChildComponent(panel_.get());
    panel_.reset();
    controller().resendEverything();
    makePanel();
    // The editor's own size has not changed, so nothing else would give the new view its bounds.
    resized();
}

bool KorvoEditor::isFullScreen() const {
    auto* window = dynamic_cast<const juce::ResizableWindow*>(getTopLevelComponent());
    return window != nullptr && window->isFullScreen();
}

void KorvoEditor::applyScale(float scale) {
    scale = juce::jlimit(0.5f, 2.0f, scale);
    processor_.setEditorScale(scale);
    if (processor_.isStandalone())
        if (auto* window = dynamic_cast<juce::ResizableWindow*>(getTopLevelComponent());
            window != nullptr && window->isFullScreen())
            window->setFullScreen(false);
    // A scale of 1.25 gives 1440 by 900.
    setSize(juce::roundToInt(kBaseWidth * scale), juce::roundToInt(kBaseHeight * scale));
}

void KorvoEditor::resized() {
    if (panel_ != nullptr)
        panel_->setBounds(getLocalBounds());
    // A full-screen size is not stored, so the window's ordinary size stays the one remembered.
    if (!constructed_ || isFullScreen())
        return;
    processor_.setEditorSize(getWidth(), getHeight());
    processor_.setEditorScale(static_cast<float>(getWidth()) / kBaseWidth);
}

void KorvoEditor::setKeyboardWanted(bool wanted) {
    if (panel_ != nullptr)
        panel_->setKeyboardWanted(wanted);
}

} // namespace halden
