#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace halden {

// The file dialogs the kit library and the file action runner show. Each
// owner holds its own; opening a dialog replaces the one still open, and the
// replaced dialog reports no file (as if cancelled), so every request gets
// exactly one answer. Completions run on the message thread.
class FileDialogs {
  public:
    // The chosen file, or juce::File() when the dialog was cancelled.
    using Completion = std::function<void(const juce::File&)>;

    virtual ~FileDialogs() = default;

    // A save dialog that warns before overwriting an existing file.
    virtual void save(const juce::String& title, const juce::File& startFile, const juce::String& filter,
                      Completion completion) = 0;
    virtual void open(const juce::String& title, const juce::File& startFolder, const juce::String& filter,
                      Completion completion) = 0;
};

// The platform's dialogs through juce::FileChooser, launched asynchronously.
std::shared_ptr<FileDialogs> makeNativeFileDialogs();

// The file with the extension: kept when its name already ends in it
// (ignoring case), otherwise its extension replaced by it, or added when it
// has none.
juce::File withExtension(const juce::File& file, const juce::String& extension);

} // namespace halden
