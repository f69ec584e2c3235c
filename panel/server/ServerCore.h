#pragma once

#include "BoostAliases.h"
#include "PanelServer.h"
#include "Session.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace halden::panelserver {

class WebSocketSession;

using ConnectionId = PanelServer::ConnectionId;
using Callbacks = PanelServer::Callbacks;
using Delivery = PanelServer::Delivery;
using Timeouts = PanelServer::Timeouts;

// The server behind PanelServer, with the state its sessions share.
struct ServerCore {
    ServerCore(Callbacks callbacks_, Timeouts timeouts_);
    ~ServerCore();

    bool start();
    void stop();
    void send(ConnectionId id, std::string text, Delivery delivery);
    void broadcast(std::string text, Delivery delivery);
    std::size_t queuedBytes(ConnectionId id) const;

    // Everything below runs on the server's thread, unless noted.
    void run();
    void waitForConnections();
    void onListenerReady(const error_code& ec);
    void retryAcceptLater();
    void adopt(int fd);
    void beginShutdown();
    void afterGrace();
    // Called by the connection counter of a session as it goes away: on the
    // server's thread, or while the io context is destroyed after the thread
    // has been given up on.
    void release(ConnectionId id);
    void upgraded(ConnectionId id, const std::shared_ptr<WebSocketSession>& session);
    void opened(const std::shared_ptr<WebSocketSession>& session);
    void closed(ConnectionId id, bool wasOpen);

    const Callbacks callbacks;
    const Timeouts timeouts;
    const std::string token;

    // Set by start() before the thread begins.
    std::string contentSecurityPolicy;

    std::atomic<std::uint16_t> port{0};
    std::atomic<bool> running{false};
    std::atomic<std::size_t> connections{0};
    std::atomic<std::thread::id> serverThread{};

    // Open WebSockets. Changed on the server's thread under the mutex; read
    // there without it and elsewhere with it.
    mutable std::mutex socketsMutex;
    std::unordered_map<ConnectionId, std::shared_ptr<WebSocketSession>> sockets;

    // Every connection, for shutdown. Server's thread only.
    std::unordered_map<ConnectionId, std::weak_ptr<Session>> sessions;
    ConnectionId nextId = 1;
    bool stopping = false;
    // The thread has ended: timers may be gone.
    std::atomic<bool> drained{false};

    std::mutex lifecycleMutex;
    bool started = false;
    std::thread thread;

    // Destroyed after the listener and timers that use it, and before the
    // state above, which handlers it still holds may touch as they go.
    net::io_context io;
    tcp::acceptor listener{io};
    net::steady_timer retryTimer{io};
    net::steady_timer graceTimer{io};
};

} // namespace halden::panelserver
