#pragma once

#include "FileDialogs.h"
#include "KitHost.h"
#include "KitState.h"
#include "UserFolders.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace halden {

// The "kits" calls of the panel: loading factory and user kits, stepping
// through them, saving, deleting, and exporting and importing kit files.
// User kits are ".kit" files directly in the kit folder, named after their
// files. Every call ends with one kitListReply, at once or when its file
// dialog closes; a dialog that closes after the library is gone answers
// nothing. Message thread only.
class KitLibrary {
  public:
    using Completion = std::function<void(const juce::var&)>;

    // Kit files are at most this large.
    static constexpr size_t kMaxKitFileBytes = 1048576;

    KitLibrary(KitHost& host, KitState& state, std::shared_ptr<FileDialogs> dialogs = makeNativeFileDialogs(),
               juce::File documents = userDocumentsFolder());
    ~KitLibrary();

    // args[0] is the command: "state", "load" (source, name), "step"
    // (direction), "save", "saveAs" (name), "delete" (name), "export", "import".
    void run(const juce::Array<juce::var>& args, Completion completion);

    // Looked up on every use, so a change of HALDEN_KITS_FOLDER takes at once.
    juce::File kitsFolder() const;
    // The user kits by name, in natural order, each name once ignoring case.
    juce::StringArray listUserKits() const;
    // The file of the user kit with this name, found ignoring case; the file
    // it would be saved as when there is none.
    juce::File kitFileFor(const juce::String& name) const;
    // Writes the kit under its sanitised name; the error text, empty on success.
    juce::String saveKitFile(const juce::String& name, const std::vector<float>& values) const;
    bool deleteKitFile(const juce::String& name) const;
    // Applies a factory or user kit to the parameters; the reply text.
    juce::String loadKit(KitSource source, const juce::String& name);

    // {"name", "src", "edited", "factory", "mine", "msg"}
    juce::var kitListReply(const juce::String& msg) const;

    // Loads the kit after (direction 1) or before (-1) the current one in
    // the list of factory and user kits; the reply text.
    juce::String step(int direction);

  private:
    juce::String saveCurrent();
    juce::String saveAs(const juce::String& requested);
    juce::String deleteKit(const juce::String& name);
    void exportKit(Completion completion);
    void importKit(Completion completion);
    juce::String importFile(const juce::File& file);

    KitHost& host_;
    KitState& state_;
    std::shared_ptr<FileDialogs> dialogs_;
    juce::File documents_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

    JUCE_DECLARE_NON_COPYABLE(KitLibrary)
};

} // namespace halden
