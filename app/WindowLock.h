#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// One window per user and home folder: an advisory lock on a file in the
// settings folder, held while the program runs and let go by the system
// however it ends. (The framework's own single-instance lock is one file in
// /var/tmp for the whole machine: a Korvo with another home folder kept the
// window from opening, and once another user had made the file, which this
// user cannot open, that lock let every launch through.)
class WindowLock {
  public:
    explicit WindowLock(juce::File file = defaultFile());
    ~WindowLock();
    WindowLock(const WindowLock&) = delete;
    WindowLock& operator=(const WindowLock&) = delete;

    // ~/.config/Halden Works/Korvo/window.lock
    static juce::File defaultFile();

    // False when another program holds the lock. When the file cannot be
    // made at all, true: a second window is better than none.
    bool acquire();

  private:
    juce::File file_;
    int fd_ = -1;
};

} // namespace halden
