#pragma once

#include <glib-object.h>

namespace halden::webview {

// A handler of any signature for g_signal_connect; GLib calls it with the
// signal's own arguments.
template <typename Function> GCallback signalHandler(Function* function) {
    return reinterpret_cast<GCallback>(function);
}

} // namespace halden::webview
