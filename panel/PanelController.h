#pragma once

#include "BrowserFileDialogs.h"
#include "FileActions.h"
#include "KitLibrary.h"
#include "KorvoProcessor.h"
#include "PanelSettings.h"
#include "PanelTick.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace halden {

// What only the panel's host can do: the editor in a window, or the
// headless program. Every hook may be left empty; the action is then a
// no-op. Called on the message thread.
struct PanelHostHooks {
    std::function<void(float scale)> applyScale;        // "size:", "zoom:"
    std::function<double()> zoom;                       // editor width / 1152
    std::function<void(bool wanted)> setKeyboardWanted; // "keys:" in plug-in hosts
    std::function<void()> openAudioSettings;            // "audio" (standalone)
    std::function<void(bool startLast)> saveAppState;   // "startLast" changed (standalone)
    // "sync:CHOICE" and "sendClock:0|1" (standalone); false for a choice
    // that is not offered.
    std::function<bool(const juce::String& choice)> chooseSync;
    std::function<void(bool on)> sendClock;
    // The state's "sync": the choice, the choices offered and the clock
    // sending (standalone).
    std::function<juce::var()> syncState;
    std::function<void()> reloadPanel; // after "reset"
    // "dragMidi": drags the file out of the panel; `started` says, once,
    // whether a drag started.
    std::function<void(const juce::File& file, std::function<void(bool started)> done)> dragFile;
    std::function<void()> openUpdateLink; // "update"
    // The update check's change counter and newer version, when there is a checker.
    std::function<std::optional<std::pair<int, juce::String>>()> updateNotice;
};

// Everything the panel's host does that is not drawing: the native functions
// the pages call, the state object, the 60 Hz status ticks with the change
// tracking of each connected page, and the panel settings. It needs no
// window. Message thread only.
class PanelController : private juce::Timer {
  public:
    using PageId = std::uint64_t;
    using Completion = std::function<void(const juce::var&)>;
    // Sends one event to one page; mustDeliver for transfers that a slow
    // page may not lose (ticks may be dropped). False when the page is gone.
    using SendEvent =
        std::function<bool(PageId page, const juce::String& name, const juce::var& payload, bool mustDeliver)>;

    struct Options {
        // Dialogs in the browser instead of native ones (no window).
        bool browserDialogs = false;
        PanelSettings settings{false};
        // The file action runner's remembered folder.
        RememberedFolder folder{};
        // Kit dialogs start here.
        juce::File documents = userDocumentsFolder();
    };

    PanelController(KorvoProcessor& processor, PanelHostHooks hooks, SendEvent send, Options options);
    ~PanelController() override;

    // A page connected or went away. A new page gets every parameter in its
    // first tick.
    void pageOpened(PageId page);
    void pageClosed(PageId page);

    // One call of a native function, as its handler gets it.
    struct Call {
        PageId page;
        const juce::Array<juce::var>& args;
        const Completion& complete;
    };
    // A native function: its name, the fewest arguments it needs (a call
    // with fewer completes with nothing and changes nothing) and what it does.
    struct NativeFunction {
        const char* name;
        int minimumArguments;
        void (*handler)(PanelController& controller, const Call& call);
    };
    // Every native function.
    static const std::vector<NativeFunction>& nativeFunctions();
    // The native function of that name, or nullptr.
    static const NativeFunction* findNativeFunction(const juce::String& name);

    // Runs one native function for a page; the completion is called exactly
    // once, maybe later. False when the name is not a native function (the
    // completion is then not called).
    bool call(PageId page, const juce::String& name, const juce::Array<juce::var>& args, Completion completion);

    // The state object ("getState").
    juce::var state() const;
    // The normalised panel settings object, as the panel's address carries it.
    const juce::var& uiObject() const { return uiObject_; }
    bool startLast() const { return startLast_; }

    // Builds and sends the ticks now, as the 60 Hz timer does.
    void sendTicks(juce::uint32 nowMs);
    // After the page was rebuilt: every parameter and the update text again.
    void resendEverything();

    KorvoProcessor& processor() { return processor_; }
    FileActions& fileActions() { return *fileActions_; }
    KitLibrary& kitLibrary() { return *kitLibrary_; }

  private:
    void timerCallback() override;
    void appAction(const juce::String& action);
    // An "exchange" call, or the state's own dialogs, from the page.
    void runFileAction(PageId page, const juce::Array<juce::var>& args, FileActions::Completion completion);
    void resetEverything();

    KorvoProcessor& processor_;
    PanelHostHooks hooks_;
    SendEvent send_;
    PanelSettings settings_;
    juce::Array<juce::RangedAudioParameter*> parameters_;
    std::shared_ptr<BrowserFileDialogs> fileDialogs_, kitDialogs_;
    std::unique_ptr<FileActions> fileActions_;
    std::unique_ptr<KitLibrary> kitLibrary_;
    juce::var uiObject_;
    bool startLast_ = true;
    std::map<PageId, TickTracker> pages_;
    // The page whose file action or kit action is under way: a dialog may
    // open long after its call returned (a loop render ends first).
    PageId fileActionPage_ = 0, kitActionPage_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    JUCE_DECLARE_NON_COPYABLE(PanelController)
};

} // namespace halden
