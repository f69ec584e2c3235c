#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace halden {

// Serves the panel page to a browser or web view on 127.0.0.1 and carries the
// panel's JSON messages over one WebSocket per page.
//
// Only this machine can reach it, and of the pages on this machine only the
// one opened with pageUrl(): every request must name the server by its own
// address and port in Host, page requests must carry the token in the query,
// and a WebSocket is accepted only from the server's own origin. Each client
// is limited in what it may send and in what it may leave unread; a client
// beyond a limit is refused or dropped alone, never the others.
//
// All network work and every callback run on the server's own thread.
class PanelServer {
  public:
    using ConnectionId = std::uint64_t;

    struct Resource {
        std::string body;
        std::string mimeType;
    };

    // Called on the server's thread; each must return quickly. An exception
    // thrown by a callback is swallowed (a resource request then gets 500).
    // stop() must not be called from a callback (it would wait for itself);
    // called there it only begins the shutdown.
    struct Callbacks {
        // A page request that passed the Host and token checks: the request's
        // path without the query ("/", "/index.html", "/x/index.html", ...)
        // and its raw query text (without '?'). Returns the resource, or
        // nullopt for 404.
        std::function<std::optional<Resource>(const std::string& path, const std::string& query)> resource;
        // A WebSocket opened.
        std::function<void(ConnectionId)> opened;
        // One complete text message.
        std::function<void(ConnectionId, std::string text)> message;
        // A WebSocket closed or dropped: exactly once for each opened.
        std::function<void(ConnectionId)> closed;
    };

    // mayDrop: a status event that a slow page may miss (dropped while more
    // than kDropAboveBytes wait for that page). always: never dropped.
    enum class Delivery { mayDrop, always };

    struct Timeouts {
        // For an HTTP client to send one complete request, counted afresh for
        // each request on a kept-alive connection.
        std::chrono::milliseconds request{10000};
        // For one write to a client to complete; a client that takes longer is
        // dropped.
        std::chrono::milliseconds write{15000};
        // How long stop() waits for WebSocket close handshakes before it
        // closes the connections outright.
        std::chrono::milliseconds closeGrace{500};
    };

    // A WebSocket message larger than this closes its connection (1009).
    static constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;
    // An HTTP request header larger than this is answered with 431.
    static constexpr std::size_t kMaxHeaderBytes = std::size_t{16} << 10;
    // Open TCP connections at most; one more is closed at once.
    static constexpr std::size_t kMaxConnections = 8;
    // mayDrop messages are dropped for a page while more bytes than this
    // wait to be written to it.
    static constexpr std::size_t kDropAboveBytes = std::size_t{1} << 20;
    // A page with more bytes than this waiting is dropped.
    static constexpr std::size_t kMaxQueuedBytes = std::size_t{256} << 20;

    explicit PanelServer(Callbacks callbacks);
    PanelServer(Callbacks callbacks, Timeouts timeouts);
    // Stops the server.
    ~PanelServer();

    PanelServer(const PanelServer&) = delete;
    PanelServer& operator=(const PanelServer&) = delete;

    // Listens on 127.0.0.1 at a port the system picks and starts the server's
    // thread. False when that fails. A server runs once: after stop(), start()
    // returns false.
    bool start();
    // Closes the listening socket and every connection (WebSockets with a
    // close frame where the page answers within closeGrace), then joins the
    // thread. Idempotent; no callback runs after it returns.
    void stop();

    // The port listened on, 0 before start().
    std::uint16_t port() const;
    // 32 lower-case hex digits: 128 random bits, fixed for this object.
    const std::string& token() const;
    // "http://127.0.0.1:PORT/index.html?token=TOKEN", followed by
    // "&" + extraQuery when extraQuery is not empty.
    std::string pageUrl(const std::string& extraQuery) const;

    // Queue a text message for one WebSocket. Any thread. An unknown or
    // closed connection, or a stopped server, drops it silently.
    void send(ConnectionId id, std::string text, Delivery delivery);
    // Queue a text message for every open WebSocket. Any thread.
    void broadcast(std::string text, Delivery delivery);

    // Open TCP connections, HTTP or WebSocket. Any thread.
    std::size_t connectionCount() const;
    // Bytes of messages not yet fully written to that WebSocket, 0 when it is
    // not open. Any thread.
    std::size_t queuedBytes(ConnectionId id) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace halden
