/*
 * Shows JUCE's native file choosers asynchronously, one at a time. save() and open() differ only
 * in their flags and share launch(), which keeps the chooser and its unanswered completion as a
 * pair. A request replaced by a newer one is answered with an empty File, just like a cancelled
 * dialog.
 */
#include "FileDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace halden {

namespace {

class NativeFileDialogs final : public FileDialogs {
  public:
    ~NativeFileDialogs() override {
        // The owner is going: nobody is left to answer.
        pending_ = nullptr;
        chooser_.reset();
    }

    void save(const juce::String& title, const juce::File& startFile, const juce::String& filter,
              Completion completion) override {
        launch(title, startFile, filter,
               juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                   juce::FileBrowserComponent::warnAboutOverwriting,
               std::move(completion));
    }

    void open(const juce::String& title, const juce::File& startFolder, const juce::String& filter,
              Completion completion) override {
        launch(title, startFolder, filter,
               juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
               std::move(completion));
    }

  private:
    void launch(const juce::String& title, const juce::File& start, const juce::String& filter, int flags,
                Completion completion) {
        // Destroying a chooser drops its callback: answer the replaced request here.
        auto replaced = std::exchange(pending_, nullptr);
        chooser_ = std::make_unique<juce::FileChooser>(title, start, filter);
        pending_ = std::move(completion);
        const auto* launched = chooser_.get();
        chooser_->launchAsync(flags, [this, launched](const juce::FileChooser& chooser) {
            // Ignores a callback from a chooser that is no longer the current one, which would
            // otherwise consume the newer request's completion.
            if (launched != chooser_.get())
                return;
            const auto result = chooser.getResult();
            // Emptied before the call, so the completion is used once and may itself open another
            // dialog.
            if (auto done = std::exchange(pending_, nullptr))
                done(result);
        });
        // Called last, when the new request is fully in place.
        if (replaced)
            replaced(juce::File());
    }

    std::unique_ptr<juce::FileChooser> chooser_;
    // Null when no answer is owed.
    Completion pending_;
};

} // namespace

std::shared_ptr<FileDialogs> makeNativeFileDialogs() { return std::make_shared<NativeFileDialogs>(); }

// Ignores case: with ".wav", "Loop.WAV" stays as it is, while "loop.txt" becomes "loop.wav".
juce::File withExtension(const juce::File& file, const juce::String& extension) {
    if (file.getFileName().endsWithIgnoreCase(extension))
        return file;
    return file.withFileExtension(extension);
}

} // namespace halden
