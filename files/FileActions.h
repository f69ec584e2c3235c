#pragma once

#include "EditorHost.h"
#include "FileDialogs.h"
#include "LoopRender.h"
#include "RememberedFolder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace halden {

// The "exchange" calls of the panel: presets, sounds and the whole state
// saved and loaded, the pattern exported and imported as MIDI, and the loop
// rendered to WAV, each through a file dialog. One action at a time: a call while a dialog is
// open or a render runs is refused with "Busy". Every call is answered
// exactly once with a reply object whose first member is "msg", unless the
// runner is destroyed first. Message thread only.
class FileActions {
  public:
    using Completion = std::function<void(const juce::var&)>;
    using Decoder = std::function<juce::var(const juce::MemoryBlock&)>;

    // Files opened are at most this large.
    static constexpr size_t kMaxOpenBytes = 4194304;

    explicit FileActions(EditorHost& host, std::shared_ptr<FileDialogs> dialogs = makeNativeFileDialogs(),
                         RememberedFolder folder = RememberedFolder());
    // Stops a running render and waits for it; nothing is answered afterwards.
    ~FileActions();

    // args[0] is the command: "presetSave", "presetLoad", "soundSave"
    // (voice), "soundLoad", "stateSave", "stateLoad", "midiExport",
    // "midiImport", "wav" (bars).
    void run(const juce::Array<juce::var>& args, Completion completion);

    // Offers the bytes in a save dialog starting at lastFolder() / name; the
    // chosen file gets the filter's extension. "Saved", "Can't write the
    // file", "Nothing to save" for no bytes, or an empty msg when cancelled.
    void saveWithDialog(const juce::String& title, const juce::String& name, const juce::String& filter,
                        juce::MemoryBlock bytes, Completion completion);
    // Reads the file chosen in an open dialog and replies with what the
    // decoder makes of it; "Can't read the file" when it is too large or
    // unreadable, an empty msg when cancelled.
    void openWithDialog(const juce::String& title, const juce::String& filter, Decoder decoder, Completion completion);

    juce::File lastFolder() const { return folder_.folder(); }
    bool isBusy() const { return busy_; }

  private:
    void saveSound(const juce::Array<juce::var>& args, Completion completion);
    void exportMidi(Completion completion);
    void renderLoopToWav(int bars, Completion completion);

    EditorHost& host_;
    std::shared_ptr<FileDialogs> dialogs_;
    RememberedFolder folder_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int>> cancel_ = std::make_shared<std::atomic<int>>(0);
    bool busy_ = false;
    LoopRenderer renderer_;

    JUCE_DECLARE_NON_COPYABLE(FileActions)
};

} // namespace halden
