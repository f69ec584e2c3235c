#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace halden {

// The web view helper program (korvo-webview) as a child process: it shows
// one page in a window of its own that the editor embeds, reports on its
// standard output a line at a time ("plug N", "loaded", "web process
// ended") and takes commands on its standard input. It exits by itself when
// this process dies or its input closes; destroying this object ends it.
class WebViewProcess {
  public:
    // Called on the message thread with each line the helper reports, while
    // this object lives; "helper ended" when the helper has gone.
    using LineHandler = std::function<void(const juce::String& line)>;

    WebViewProcess(const juce::File& helper, const juce::StringArray& arguments, LineHandler onLine);
    ~WebViewProcess();

    // False when the helper could not be started at all.
    bool started() const;
    bool isRunning() const;
    // One command line to the helper; false when it can no longer hear.
    bool send(const juce::String& line);

    // The helper beside this binary (application or plug-in library), or
    // where an installed application keeps it: the first of helperPlaces()
    // that exists, the first place when none does.
    static juce::File locateHelper();
    static juce::Array<juce::File> helperPlaces();

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace halden
