#pragma once

#include "UpdateSettings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <utility>

namespace halden {

// Once a day at most, asks the update service whether a newer version of
// the program exists, on a low-priority thread of its own that makes one
// pass: wait, read what was learned before, and ask when the last check is
// more than a day old. A newer version and its download link are kept for
// the panel and remembered in the settings file. Every failure is silent and
// changes nothing.
class UpdateChecker : private juce::Thread {
  public:
    // Starts the thread, unless the options turn the check off.
    explicit UpdateChecker(update::Options options);
    // Stops the thread: a wait ends at once, a request in flight is
    // cancelled.
    ~UpdateChecker() override;

    // The process-wide checker that every hosted processor shares: the live
    // one when there is one, otherwise a new one with the program's options.
    static std::shared_ptr<UpdateChecker> shared();
    // Options for the checkers shared() creates from now on; nothing goes
    // back to the program's own. For tests, which point them at a service of
    // their own.
    static void useOptionsForShared(std::optional<update::Options> options);

    // Keeps (version, link) when both are given and version is newer than
    // the running one, otherwise clears the pair; counts every change.
    void setLatest(const juce::String& version, const juce::String& link);
    // The newer version and its link, or two empty texts.
    std::pair<juce::String, juce::String> latest() const;
    // Moves whenever latest() changes.
    int changeCount() const { return changeCount_.load(); }

    // Opens the kept link in the browser when there is one and it is trusted.
    void openDownloadLink() const;
    // Below the trusted prefix, at most 511 characters, and free of white
    // space, control characters, quotes, angle brackets and backslashes.
    bool isTrustedLink(const juce::String& link) const;
    // A version and link as the service may give them: version of the
    // characters "0123456789." only, 1 to 32 of them, and a trusted link.
    bool isValidAnswer(const juce::String& version, const juce::String& link) const;

    // The thread's one pass is over, or never started.
    bool hasFinished() const { return !isThreadRunning(); }

  private:
    void run() override;
    // Asks the service and keeps a valid answer; now is in seconds since 1970.
    void check(juce::PropertiesFile& settings, juce::int64 now);
    // The answer's bytes when the service gave a whole one with status 200
    // within the size limit.
    std::optional<juce::MemoryBlock> fetchAnswer();
    void cancelRequest();

    const update::Options options_;

    mutable juce::CriticalSection lock_;
    juce::String latestVersion_, latestLink_;
    std::atomic<int> changeCount_{0};

    // The request in flight, for the destructor to cancel.
    juce::CriticalSection requestLock_;
    juce::WebInputStream* request_ = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpdateChecker)
};

} // namespace halden
