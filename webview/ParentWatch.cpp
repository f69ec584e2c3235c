/*
 * Turns the parent's end or a termination signal into a single callback. arm() records the
 * parent's process ID, so it must run before watch(), which puts signal and timer sources on the
 * main loop. Both kinds lead to gone(), where `fired_` lets only the first through.
 */
#include "ParentWatch.h"

#include <glib-unix.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace halden::webview {

namespace {

constexpr guint pollMilliseconds = 500;

} // namespace

bool ParentWatch::arm() {
    parent_ = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the request above was made.
    return getppid() == parent_;
}

void ParentWatch::watch(std::function<void()> onGone) {
    onGone_ = std::move(onGone);
    sources_[0] = g_unix_signal_add(SIGTERM, signalled, this);
    sources_[1] = g_unix_signal_add(SIGINT, signalled, this);
    sources_[2] = g_unix_signal_add(SIGHUP, signalled, this);
    sources_[3] = g_timeout_add(pollMilliseconds, poll, this);
}

ParentWatch::~ParentWatch() {
    for (const guint source : sources_)
        if (source != 0)
            g_source_remove(source);
}

gboolean ParentWatch::signalled(gpointer self) {
    static_cast<ParentWatch*>(self)->gone();
    return G_SOURCE_CONTINUE;
}

gboolean ParentWatch::poll(gpointer self) {
    auto& watch = *static_cast<ParentWatch*>(self);
    if (getppid() != watch.parent_)
        watch.gone();
    // The source stays in place, since the destructor removes it by its ID.
    return G_SOURCE_CONTINUE;
}

void ParentWatch::gone() {
    if (fired_)
        return;
    // Set before the call: once the parent has gone, poll() comes here again every 500 ms.
    fired_ = true;
    if (onGone_)
        onGone_();
}

} // namespace halden::webview
