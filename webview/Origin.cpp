#include "Origin.h"

#include <glib.h>

namespace halden::webview {

std::optional<int> loopbackPort(const char* uri) {
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr)
        return std::nullopt;
    std::optional<int> port;
    const char* scheme = g_uri_get_scheme(parsed);
    const int number = g_uri_get_port(parsed);
    // GLib reports a missing port as -1, which becomes 80. Port 0, a user name or the host
    // "localhost" leaves the result empty.
    if (g_ascii_strcasecmp(scheme, "http") == 0 && g_strcmp0(g_uri_get_host(parsed), "127.0.0.1") == 0 &&
        g_uri_get_userinfo(parsed) == nullptr && number != 0 && number <= 65535)
        port = number < 0 ? 80 : number;
    g_uri_unref(parsed);
    return port;
}

bool PanelOrigin::contains(const char* uri) const {
    if (uri == nullptr)
        return false;
    const auto port = loopbackPort(uri);
    return port && *port == port_;
}

bool PanelOrigin::ownsPageData(const char* uri) const {
    if (uri == nullptr)
        return false;
    if (g_ascii_strncasecmp(uri, "data:", 5) == 0)
        return true;
    // A blob: URL carries the origin of the page that made it.
    return g_ascii_strncasecmp(uri, "blob:", 5) == 0 && contains(uri + 5);
}

} // namespace halden::webview
