#pragma once

#include "FileDialogs.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace halden {

// File dialogs shown by the page in the browser, for when there is no window
// to show native ones. A save hands the page the file's bytes as a download
// ("fileSave"); an open asks the page for a file ("fileOpen"), whose name and
// bytes come back in pieces through "fileOpened". The file code keeps working
// on real files: saves are written into a private folder first and sent from
// there, and opened bytes are written there before the file code reads them.
// Message thread only.
class BrowserFileDialogs final : public FileDialogs {
  public:
    using PageId = std::uint64_t;
    // Sends an event that must not be dropped to one page; false when the
    // page is gone.
    using SendEvent = std::function<bool(PageId page, const juce::String& name, const juce::var& payload)>;

    // Opened files are at most this large.
    static constexpr size_t kMaxOpenBytes = 16777216;

    // pageOfCall names the page whose call opened the dialog.
    BrowserFileDialogs(SendEvent send, std::function<PageId()> pageOfCall);
    ~BrowserFileDialogs() override;

    void save(const juce::String& title, const juce::File& startFile, const juce::String& filter,
              Completion completion) override;
    void open(const juce::String& title, const juce::File& startFolder, const juce::String& filter,
              Completion completion) override;

    // A piece of the file the page chose: args are the request number, the
    // file name, the base-64 bytes and whether this is the last piece; only
    // the request number means the page cancelled. False when the request
    // is not this object's.
    bool receive(const juce::Array<juce::var>& args);
    // The page has gone: its open request is answered as cancelled.
    void pageClosed(PageId page);

  private:
    struct Request {
        juce::int64 number = 0;
        PageId page = 0;
        Completion completion;
        juce::MemoryBlock bytes;
    };

    void finishOpen(const juce::String& name);
    void cancelOpen();

    SendEvent send_;
    std::function<PageId()> pageOfCall_;
    juce::File folder_;
    std::unique_ptr<Request> open_;
};

} // namespace halden
