/*
 * Joins the processor to the open pages: the constructor sets up dialogs, file actions, kits and
 * settings, then starts a 60 Hz timer that pushes status. pageOpened gives a page its own change
 * tracker, sendTicks takes one reading of the processor and lets the trackers pick what their
 * pages still need, and pageClosed drops the tracker. The full state object is built separately,
 * when state() is called.
 */
#include "PanelController.h"

#include "LearnObject.h"
#include "PanelState.h"

namespace halden {

PanelController::PanelController(KorvoProcessor& processor, PanelHostHooks hooks, SendEvent send, Options options)
    : processor_(processor), hooks_(std::move(hooks)), send_(std::move(send)), settings_(std::move(options.settings)),
      parameters_(panelParameters(processor)) {
    std::shared_ptr<FileDialogs> fileDialogs, kitDialogs;
    if (options.browserDialogs) {
        // Dialog events go out as must-deliver, because a lost one would leave the page without
        // its dialog or data. The page id is looked up at the time of use, since it changes with
        // the action under way.
        auto sendTransfer = [this](PageId page, const juce::String& name, const juce::var& payload) {
            return send_(page, name, payload, true);
        };
        fileDialogs_ = std::make_shared<BrowserFileDialogs>(sendTransfer, [this] { return fileActionPage_; });
        kitDialogs_ = std::make_shared<BrowserFileDialogs>(sendTransfer, [this] { return kitActionPage_; });
        fileDialogs = fileDialogs_;
        kitDialogs = kitDialogs_;
    } else {
        fileDialogs = makeNativeFileDialogs();
        kitDialogs = makeNativeFileDialogs();
    }
    fileActions_ = std::make_unique<FileActions>(processor_, fileDialogs, std::move(options.folder));
    kitLibrary_ = std::make_unique<KitLibrary>(processor_, processor_.kitState(), kitDialogs, options.documents);
    uiObject_ = settings_.makeUiObject();
    startLast_ = settings_.readStartLast();
    startTimerHz(60);
}

PanelController::~PanelController() {
    stopTimer();
    *alive_ = false;
}

void PanelController::pageOpened(PageId page) {
    // An id that is opened again gets a fresh tracker, so nothing counts as already sent to it.
    pages_.insert_or_assign(page, TickTracker(static_cast<size_t>(parameters_.size())));
}

void PanelController::pageClosed(PageId page) {
    pages_.erase(page);
    // Both pointers stay null when native dialogs are used.
    for (auto* dialogs : {fileDialogs_.get(), kitDialogs_.get()})
        if (dialogs != nullptr)
            dialogs->pageClosed(page);
}

juce::var PanelController::state() const {
    std::optional<juce::String> update;
    if (hooks_.updateNotice)
        if (const auto notice = hooks_.updateNotice())
            update = notice->second;
    // A host without a zoom hook reports 1.0. Sync stays void outside the standalone program, and
    // buildPanelState then leaves its key out.
    const PanelStateSources sources{*kitLibrary_, uiObject_, hooks_.zoom ? hooks_.zoom() : 1.0, update,
                                    hooks_.syncState && processor_.isStandalone() ? hooks_.syncState() : juce::var()};
    return buildPanelState(processor_, sources);
}

void PanelController::timerCallback() { sendTicks(juce::Time::getMillisecondCounter()); }

void PanelController::sendTicks(juce::uint32 nowMs) {
    if (pages_.empty())
        return;
    std::optional<int> counter;
    juce::String version;
    if (hooks_.updateNotice)
        if (const auto notice = hooks_.updateNotice()) {
            counter = notice->first;
            version = notice->second;
        }
    auto reading = readStatus(processor_, parameters_, counter, version);
    // The learn object is built at most once a round, and only when a tracker wants this revision;
    // the pages then share it.
    for (const auto& entry : pages_)
        if (entry.second.wantsLearn(reading.learnRevision)) {
            reading.learn = learnObject(processor_);
            break;
        }
    for (auto& [page, tracker] : pages_)
        if (const auto tick = tracker.next(reading, parameters_, nowMs))
            send_(page, "tick", *tick, false);
}

void PanelController::resendEverything() {
    for (auto& [page, tracker] : pages_)
        tracker.resendEverything();
}

} // namespace halden
