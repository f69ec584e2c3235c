/*
 * Runs a server on the loopback address with one thread of its own. start() binds a port and
 * launches the thread, which accepts connections and gives each a session. send() and broadcast()
 * post handlers to the io context, so sessions are driven from that thread; socketsMutex guards
 * the map that queuedBytes() reads from elsewhere. stop() posts the shutdown and joins: sessions
 * are asked to close, closed outright after one grace period, and abandoned after a second. Once
 * started or stopped, a server cannot be started again.
 */
#include "ServerCore.h"

#include "ConnectionSlot.h"
#include "HttpSession.h"
#include "InvokeQuietly.h"
#include "RandomToken.h"
#include "SecurityHeaders.h"
#include "WebSocketSession.h"

#include <boost/asio/post.hpp>

#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

namespace halden::panelserver {

namespace {

// Ready connections taken per wake-up of the listening socket.
constexpr int kAcceptsPerWake = 64;
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};
constexpr int kListenBacklog = 32;

} // namespace

ServerCore::ServerCore(Callbacks callbacks_, Timeouts timeouts_)
    : callbacks(std::move(callbacks_)), timeouts(timeouts_), token(randomToken()) {}

ServerCore::~ServerCore() {
    stop();
    // Sessions left behind when the thread was given up on go before the
    // io context they belong to.
    std::lock_guard lock(socketsMutex);
    sockets.clear();
}

bool ServerCore::start() {
    std::lock_guard lock(lifecycleMutex);
    if (started)
        return false;
    // Created close-on-exec, so a process started meanwhile by another
    // thread does not inherit it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    error_code ec;
    listener.assign(tcp::v4(), fd, ec);
    // The listener owns the descriptor only after a successful assign, so this failure closes it
    // by hand and the later ones close the listener.
    if (ec) {
        ::close(fd);
        return false;
    }
    // Port 0 lets the system pick a free port; local_endpoint() reads the choice back.
    listener.bind(tcp::endpoint(net::ip::address_v4::loopback(), 0), ec);
    if (!ec)
        listener.listen(kListenBacklog, ec);
    // After a failed bind or listen local_endpoint() is not called, since it would overwrite the
    // error in ec.
    const tcp::endpoint bound = ec ? tcp::endpoint{} : listener.local_endpoint(ec);
    if (ec) {
        error_code ignored;
        listener.close(ignored);
        return false;
    }
    // Qualified because the member of the same name hides the free function here.
    contentSecurityPolicy = panelserver::contentSecurityPolicy(bound.port());
    port = bound.port();
    // Queued before the thread begins, because io.run() returns at once when it has no work.
    waitForConnections();
    running = true;
    try {
        thread = std::thread([this] { run(); });
    } catch (...) {
        // The system could not supply a thread. started is still false, so a later start() tries
        // afresh.
        running = false;
        error_code ignored;
        listener.close(ignored);
        port = 0;
        return false;
    }
    started = true;
    return true;
}
void ServerCore::run() {
    serverThread = std::this_thread::get_id();
    // Linux allows 15 characters in a thread name and rejects longer ones; this has 11.
    pthread_setname_np(pthread_self(), "korvo-panel");
    while (true) {
        try {
            // Returns once no work is left or afterGrace() has stopped the context. After an
            // exception from a handler it can simply be called again.
            io.run();
            break;
        } catch (...) {
            // A handler ran out of memory or similar: carry on with the rest.
        }
    }
    // The system may reuse the id for a later thread, which stop() would then mistake for this
    // one.
    serverThread = std::thread::id{};
}

void ServerCore::stop() {
    // Called from a callback, a join would wait for itself, so the shutdown is only posted and a
    // later stop() from another thread does the joining. lifecycleMutex is left alone too, as
    // another stop() may hold it while it joins.
    if (std::this_thread::get_id() == serverThread.load()) {
        running = false;
        net::post(io, [this] { beginShutdown(); });
        return;
    }
    std::lock_guard lock(lifecycleMutex);
    running = false;
    // Set even if start() never ran, so that a later start() returns false.
    started = true;
    if (!thread.joinable())
        return;
    net::post(io, [this] { beginShutdown(); });
    thread.join();
    drained = true;
}

void ServerCore::waitForConnections() {
    // Waits for readiness only. onListenerReady() accepts with accept4, which sets close-on-exec
    // in the same step. One wait fires once, so it has to be renewed after each wake-up.
    listener.async_wait(tcp::acceptor::wait_read, [this](const error_code& ec) { onListenerReady(ec); });
}

void ServerCore::onListenerReady(const error_code& ec) {
    if (stopping || ec == net::error::operation_aborted)
        return;
    if (ec) {
        retryAcceptLater();
        return;
    }
    // The cap lets other handlers run during a burst; connections still queued make the next wait
    // complete at once.
    for (int i = 0; i < kAcceptsPerWake; ++i) {
        const int fd = ::accept4(listener.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            adopt(fd);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // Out of descriptors or memory: try again a little later rather
        // than spin on a listener that stays ready.
        retryAcceptLater();
        return;
    }
    waitForConnections();
}

void ServerCore::retryAcceptLater() {
    retryTimer.expires_after(kAcceptRetryDelay);
    retryTimer.async_wait([this](const error_code& ec) {
        // The timer may have expired just before beginShutdown() cancelled it; ec is then clear,
        // and only stopping tells.
        if (!ec && !stopping)
            waitForConnections();
    });
}

void ServerCore::adopt(int fd) {
    // Over the limit, connections are accepted and closed. Left in the queue, they would keep the
    // listener ready and wake it again and again.
    if (connections.load() >= PanelServer::kMaxConnections) {
        ::close(fd);
        return;
    }
    tcp::socket socket(io);
    error_code ec;
    socket.assign(tcp::v4(), fd, ec);
    if (ec) {
        ::close(fd);
        return;
    }
    // Small messages go out at once rather than wait for more to send.
    socket.set_option(tcp::no_delay(true), ec);
    const ConnectionId id = nextId++;
    auto session = std::make_shared<HttpSession>(*this, std::move(socket), ConnectionSlot(*this, id));
    // Stored as a weak pointer, so this entry does not keep the session alive.
    sessions[id] = session;
    session->start();
}

// Replaces the entry under the same id, so a shutdown reaches the WebSocket session from here on.
void ServerCore::upgraded(ConnectionId id, const std::shared_ptr<WebSocketSession>& session) { sessions[id] = session; }

void ServerCore::release(ConnectionId id) {
    --connections;
    // graceTimer is destroyed before io, so a session freed along with the io context must not
    // touch it.
    if (drained)
        return;
    sessions.erase(id);
    // The last session to go cancels the timer, so that io.run() need not wait out the grace
    // period.
    if (stopping && sessions.empty())
        graceTimer.cancel();
}

void ServerCore::opened(const std::shared_ptr<WebSocketSession>& session) {
    {
        std::lock_guard lock(socketsMutex);
        sockets[session->id()] = session;
    }
    // Called after the lock is released, since the callback may lead back to queuedBytes(), which
    // takes the same mutex. The session is already in the map, so a send() from the callback finds
    // it.
    invokeQuietly(callbacks.opened, session->id());
}

void ServerCore::closed(ConnectionId id, bool wasOpen) {
    if (!wasOpen)
        return;
    {
        std::lock_guard lock(socketsMutex);
        sockets.erase(id);
    }
    invokeQuietly(callbacks.closed, id);
}

void ServerCore::beginShutdown() {
    if (stopping)
        return;
    stopping = true;
    error_code ignored;
    listener.close(ignored);
    retryTimer.cancel();
    // A session may end inside shutdown() and release() then erases its entry, so the loop runs
    // over a copy.
    std::vector<std::weak_ptr<Session>> all;
    all.reserve(sessions.size());
    for (const auto& entry : sessions)
        all.push_back(entry.second);
    for (const auto& weak : all)
        if (const auto session = weak.lock())
            session->shutdown();
    if (sessions.empty())
        return;
    graceTimer.expires_after(timeouts.closeGrace);
    graceTimer.async_wait([this](const error_code& ec) {
        if (!ec)
            afterGrace();
    });
}

// The close handshakes took too long: close what is left outright. Should
// anything still be pending after another grace period, stop waiting for it.
void ServerCore::afterGrace() {
    std::vector<std::weak_ptr<Session>> all;
    for (const auto& entry : sessions)
        all.push_back(entry.second);
    for (const auto& weak : all)
        if (const auto session = weak.lock())
            session->forceClose();
    if (sessions.empty())
        return;
    // Stopping the context makes run() return with handlers still pending; they are destroyed with
    // io.
    graceTimer.expires_after(timeouts.closeGrace);
    graceTimer.async_wait([this](const error_code& ec) {
        if (!ec)
            io.stop();
    });
}

void ServerCore::send(ConnectionId id, std::string text, Delivery delivery) {
    if (!running)
        return;
    net::post(io, [this, id, text = std::move(text), delivery]() mutable {
        const auto found = sockets.find(id);
        if (found == sockets.end())
            return;
        // Held here: the session may end, and leave the map, while it takes
        // the message.
        const std::shared_ptr<WebSocketSession> session = found->second;
        session->enqueue(std::make_shared<const std::string>(std::move(text)), delivery);
    });
}

void ServerCore::broadcast(std::string text, Delivery delivery) {
    if (!running)
        return;
    net::post(io, [this, text = std::move(text), delivery]() mutable {
        if (sockets.empty())
            return;
        // The queues share one immutable text, so ten sessions do not hold ten copies.
        const auto shared = std::make_shared<const std::string>(std::move(text));
        // A session may end while it is given the message, so not straight
        // from the map.
        std::vector<std::shared_ptr<WebSocketSession>> targets;
        targets.reserve(sockets.size());
        for (const auto& entry : sockets)
            targets.push_back(entry.second);
        for (const auto& session : targets)
            session->enqueue(shared, delivery);
    });
}

std::size_t ServerCore::queuedBytes(ConnectionId id) const {
    // Holding the mutex keeps the server's thread from erasing the entry while its count is read.
    std::lock_guard lock(socketsMutex);
    const auto found = sockets.find(id);
    return found == sockets.end() ? 0 : found->second->queuedBytes();
}

} // namespace halden::panelserver
