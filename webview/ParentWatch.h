#pragma once

#include <glib.h>

#include <functional>
#include <sys/types.h>

namespace halden::webview {

// The helper lives no longer than the program that started it, and ends
// through its ordinary quit on SIGTERM, SIGINT and SIGHUP, so that the web
// engine's processes end with it.
class ParentWatch {
  public:
    // Asks the kernel for SIGTERM when the parent ends. Call first thing: it
    // is false when the parent ended before the request was made.
    //
    // The kernel sends the signal when the thread that started the helper
    // ends, even when the rest of the program lives on: the helper is to be
    // started from a thread that lasts as long as the program.
    bool arm();

    // From here on onGone runs (once) on those signals, and when polling
    // finds that the helper has a new parent.
    void watch(std::function<void()> onGone);

    ~ParentWatch();

  private:
    static gboolean signalled(gpointer self);
    static gboolean poll(gpointer self);
    void gone();

    pid_t parent_ = 0;
    std::function<void()> onGone_;
    guint sources_[4] = {};
    bool fired_ = false;
};

} // namespace halden::webview
