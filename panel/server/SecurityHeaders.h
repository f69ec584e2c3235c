#pragma once

#include "BoostAliases.h"

#include <cstdint>
#include <string>

// The headers every answer of the server carries, HTTP and WebSocket alike.
namespace halden::panelserver {

// The content security policy of the pages of the server at 127.0.0.1:port:
// inline script and style, data and blob media, WebSockets to the server
// itself, nothing else.
std::string contentSecurityPolicy(std::uint16_t port);

template <class Fields> void addSecurityHeaders(Fields& fields, const std::string& policy) {
    fields.set(http::field::cache_control, "no-store");
    fields.set("Referrer-Policy", "no-referrer");
    fields.set("X-Content-Type-Options", "nosniff");
    fields.set("Content-Security-Policy", policy);
}

} // namespace halden::panelserver
