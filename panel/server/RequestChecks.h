#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// What a request must show before the panel server answers it with anything
// but a refusal. Plain text in, a verdict out: no sockets, no parser.
namespace halden::panelserver {

// The one path a WebSocket may be opened on.
inline constexpr std::string_view kSocketPath = "/socket";

// True when given equals secret. Compares without stopping at the first
// difference, so the time taken does not tell how much of a guess was right.
// The length is not secret.
bool sameSecret(std::string_view given, std::string_view secret);

// True when the query has exactly one "token" parameter and its value is the
// token. Values are compared as sent, without percent-decoding: the token is
// plain hex.
bool queryHasToken(std::string_view query, std::string_view token);

// True when a Host header's value names the server listening on loopback at
// port: "127.0.0.1:PORT" or "localhost:PORT", in any case.
bool hostNamesServer(std::string_view host, std::uint16_t port);

// True when an Origin header's value is the server's own page origin:
// "http://127.0.0.1:PORT" or "http://localhost:PORT", exactly.
bool originIsServer(std::string_view origin, std::uint16_t port);

// The parts of one parsed request that the checks look at.
struct RequestFacts {
    // As sent: "GET", "HEAD", "POST", ...
    std::string_view method;
    // The request target, path and query.
    std::string_view target;
    // The value of every Host header, and of every Origin header, in order.
    std::vector<std::string_view> hosts;
    std::vector<std::string_view> origins;
    // The request is an HTTP/1.1 GET asking to become a WebSocket.
    bool webSocketUpgrade = false;
    // The client asks to keep the connection open after the answer.
    bool keepAlive = false;
};

enum class RequestOutcome {
    // Ask the page callback for the resource at path.
    servePage,
    // Accept the WebSocket.
    openWebSocket,
    methodNotAllowed,
    forbidden,
    badRequest,
    notFound,
};

struct RequestVerdict {
    RequestOutcome outcome;
    // Whether the connection may stay open after the answer.
    bool keepAlive;
    // The target split at its first '?', once the target has been found to
    // be a path; views into RequestFacts::target.
    std::string_view path;
    std::string_view query;
};

// Decides what a request to the server at 127.0.0.1:port, whose pages carry
// token, gets. In order: the method must be GET or HEAD, there must be one
// Host naming the server, the target must be a path, its query must carry
// the token; a WebSocket must then ask for kSocketPath and come with one
// Origin that is the server's own.
RequestVerdict checkRequest(const RequestFacts& request, std::uint16_t port, std::string_view token);

} // namespace halden::panelserver
