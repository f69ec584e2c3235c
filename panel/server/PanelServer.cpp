#include "PanelServer.h"

#include "RequestChecks.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace halden {

using panelserver::checkRequest;
using panelserver::RequestFacts;
using panelserver::RequestOutcome;
using panelserver::RequestVerdict;

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using error_code = beast::error_code;

namespace {

// A GET carries no body worth reading; anything larger is refused with 413.
constexpr std::size_t kMaxRequestBodyBytes = 16384;
// After an answer that ends the connection, what the client still sends is
// read and discarded for at most this long and this much, so that closing
// does not reset the connection before the client has read the answer.
constexpr std::chrono::seconds kLingerTime{2};
constexpr std::size_t kMaxLingerBytes = 1 << 20;
// A close handshake not finished by then ends the connection anyway.
constexpr std::chrono::seconds kCloseHandshakeTimeout{5};
// Ready connections taken per wake-up of the listening socket.
constexpr int kAcceptsPerWake = 64;
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};
constexpr int kListenBacklog = 32;
// The read buffer keeps at most this much capacity between messages.
constexpr std::size_t kKeptReadCapacity = 65536;

std::string randomToken() {
    std::array<unsigned char, 16> bits{};
    std::size_t filled = 0;
    while (filled < bits.size()) {
        const ssize_t got = ::getrandom(bits.data() + filled, bits.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bits.size() * 2);
    for (const unsigned char b : bits) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0f]);
    }
    return text;
}

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

std::vector<std::string_view> values(const http::request<http::string_body>& request, http::field field) {
    std::vector<std::string_view> found;
    const auto [first, last] = request.equal_range(field);
    for (auto it = first; it != last; ++it)
        found.push_back(view(it->value()));
    return found;
}

RequestFacts factsOf(const http::request<http::string_body>& request) {
    RequestFacts facts;
    facts.method = view(request.method_string());
    facts.target = view(request.target());
    facts.hosts = values(request, http::field::host);
    facts.origins = values(request, http::field::origin);
    facts.webSocketUpgrade = websocket::is_upgrade(request);
    facts.keepAlive = request.keep_alive();
    return facts;
}

template <class Fields> void addSecurityHeaders(Fields& fields, const std::string& contentSecurityPolicy) {
    fields.set(http::field::cache_control, "no-store");
    fields.set("Referrer-Policy", "no-referrer");
    fields.set("X-Content-Type-Options", "nosniff");
    fields.set("Content-Security-Policy", contentSecurityPolicy);
}

template <class Function, class... Arguments> void invokeQuietly(const Function& function, Arguments&&... arguments) {
    if (!function)
        return;
    try {
        function(std::forward<Arguments>(arguments)...);
    } catch (...) {
    }
}

// One accepted TCP connection, as the server tracks it for stop().
class Session {
  public:
    virtual ~Session() = default;
    // Begin an orderly close.
    virtual void shutdown() = 0;
    // Close at once.
    virtual void forceClose() = 0;
};

class HttpSession;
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
    std::string hostByAddress;
    std::string hostByName;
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

// Counts one open connection from accept until its session is destroyed.
class ConnectionSlot {
  public:
    ConnectionSlot(ServerCore& server, PanelServer::ConnectionId id) : server_(&server), id_(id) {
        ++server.connections;
    }
    ConnectionSlot(ConnectionSlot&& other) noexcept : server_(std::exchange(other.server_, nullptr)), id_(other.id_) {}
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;
    ~ConnectionSlot() {
        if (server_ != nullptr)
            server_->release(id_);
    }
    PanelServer::ConnectionId id() const { return id_; }

  private:
    ServerCore* server_;
    PanelServer::ConnectionId id_;
};

class WebSocketSession : public Session, public std::enable_shared_from_this<WebSocketSession> {
  public:
    WebSocketSession(ServerCore& server, tcp::socket socket, ConnectionSlot slot)
        : server_(server), ws_(std::move(socket)), stallTimer_(ws_.get_executor()), slot_(std::move(slot)) {}

    PanelServer::ConnectionId id() const { return slot_.id(); }
    std::size_t queuedBytes() const { return queued_.load(std::memory_order_relaxed); }

    void start(http::request<http::string_body> request) {
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = kCloseHandshakeTimeout;
        timeout.idle_timeout = websocket::stream_base::none();
        timeout.keep_alive_pings = false;
        ws_.set_option(timeout);
        ws_.set_option(websocket::stream_base::decorator(
            [policy = server_.contentSecurityPolicy](websocket::response_type& response) {
                addSecurityHeaders(response, policy);
                response.set(http::field::server, "Korvo");
            }));
        ws_.read_message_max(PanelServer::kMaxMessageBytes);
        ws_.auto_fragment(false);
        ws_.text(true);
        request_ = std::move(request);
        ws_.async_accept(request_, [self = shared_from_this()](const error_code& ec) { self->onAccepted(ec); });
    }

    void enqueue(const std::shared_ptr<const std::string>& text, PanelServer::Delivery delivery) {
        if (finished_ || closeRequested_)
            return;
        if (delivery == PanelServer::Delivery::mayDrop && queuedBytes() > PanelServer::kDropAboveBytes)
            return;
        queue_.push_back(text);
        const std::size_t queued = queuedBytes() + text->size();
        queued_.store(queued, std::memory_order_relaxed);
        if (queued > PanelServer::kMaxQueuedBytes) {
            finish();
            return;
        }
        if (!writing_)
            writeNext();
    }

    void shutdown() override { requestClose(websocket::close_code::going_away); }
    void forceClose() override { finish(); }

  private:
    void onAccepted(const error_code& ec) {
        if (ec || finished_) {
            finish();
            return;
        }
        opened_ = true;
        server_.opened(shared_from_this());
        if (!finished_)
            readNext();
    }

    void readNext() {
        ws_.async_read(readBuffer_,
                       [self = shared_from_this()](const error_code& ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(const error_code& ec) {
        // Any failure, including the peer's close and a message over the
        // limit (which the stream answers with 1009 itself), ends the session.
        if (ec) {
            finish();
            return;
        }
        if (!ws_.got_text()) {
            readBuffer_.clear();
            requestClose(websocket::close_code::unknown_data);
        } else if (!closeRequested_) {
            std::string text = beast::buffers_to_string(readBuffer_.data());
            readBuffer_.clear();
            if (readBuffer_.capacity() > kKeptReadCapacity)
                readBuffer_.shrink_to_fit();
            invokeQuietly(server_.callbacks.message, id(), std::move(text));
        } else {
            readBuffer_.clear();
        }
        // Reading goes on while closing: the peer's close frame ends it.
        if (!finished_)
            readNext();
    }

    void writeNext() {
        writing_ = true;
        std::shared_ptr<const std::string> text = queue_.front();
        armStallTimer();
        ws_.async_write(net::buffer(*text),
                        [self = shared_from_this(), text](const error_code& ec, std::size_t) { self->onWritten(ec); });
    }

    void onWritten(const error_code& ec) {
        writing_ = false;
        ++writeGeneration_;
        stallTimer_.cancel();
        if (finished_)
            return;
        if (ec) {
            finish();
            return;
        }
        queued_.store(queuedBytes() - queue_.front()->size(), std::memory_order_relaxed);
        queue_.pop_front();
        if (closeRequested_)
            beginClose();
        else if (!queue_.empty())
            writeNext();
    }

    // A write that does not complete in time drops the connection.
    void armStallTimer() {
        const std::uint64_t generation = ++writeGeneration_;
        stallTimer_.expires_after(server_.timeouts.write);
        stallTimer_.async_wait([self = shared_from_this(), generation](const error_code& ec) {
            if (!ec && generation == self->writeGeneration_ && self->writing_)
                self->finish();
        });
    }

    // Sends a close frame once the write under way, if any, is done; what is
    // still queued is given up.
    void requestClose(websocket::close_code code) {
        if (finished_ || closeRequested_)
            return;
        if (!opened_) {
            finish();
            return;
        }
        closeRequested_ = true;
        closeCode_ = code;
        const std::size_t kept = writing_ ? 1 : 0;
        while (queue_.size() > kept) {
            queued_.store(queuedBytes() - queue_.back()->size(), std::memory_order_relaxed);
            queue_.pop_back();
        }
        if (!writing_)
            beginClose();
    }

    void beginClose() {
        writing_ = true;
        ws_.async_close(closeCode_, [self = shared_from_this()](const error_code&) {
            self->writing_ = false;
            self->finish();
        });
    }

    // Ends the session once: closes the socket, which completes whatever is
    // pending, and reports the close if the open was reported.
    void finish() {
        if (finished_)
            return;
        finished_ = true;
        ++writeGeneration_;
        stallTimer_.cancel();
        beast::get_lowest_layer(ws_).close();
        queue_.clear();
        queued_.store(0, std::memory_order_relaxed);
        server_.closed(id(), opened_);
    }

    ServerCore& server_;
    websocket::stream<beast::tcp_stream> ws_;
    net::steady_timer stallTimer_;
    ConnectionSlot slot_;
    http::request<http::string_body> request_;
    beast::flat_buffer readBuffer_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::atomic<std::size_t> queued_{0};
    std::uint64_t writeGeneration_ = 0;
    websocket::close_reason closeCode_;
    bool writing_ = false;
    bool opened_ = false;
    bool closeRequested_ = false;
    bool finished_ = false;
};

class HttpSession : public Session, public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(ServerCore& server, tcp::socket socket, ConnectionSlot slot)
        : server_(server), stream_(std::move(socket)), slot_(std::move(slot)) {}

    void start() { readRequest(); }
    void shutdown() override { closeSocket(); }
    void forceClose() override { closeSocket(); }

  private:
    void readRequest() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(PanelServer::kMaxHeaderBytes));
        parser_->body_limit(kMaxRequestBodyBytes);
        stream_.expires_after(server_.timeouts.request);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](const error_code& ec, std::size_t) { self->onRequest(ec); });
    }

    void onRequest(const error_code& ec) {
        if (ec == http::error::header_limit) {
            respondError(http::status::request_header_fields_too_large);
        } else if (ec == http::error::body_limit) {
            respondError(http::status::payload_too_large);
        } else if (ec == http::error::end_of_stream || ec == beast::error::timeout) {
            closeSocket();
        } else if (ec && ec.category() == http::make_error_code(http::error::bad_target).category()) {
            respondError(http::status::bad_request);
        } else if (ec) {
            closeSocket();
        } else {
            handle(parser_->release());
        }
    }

    void handle(http::request<http::string_body> request) {
        const RequestVerdict verdict = checkRequest(factsOf(request), server_.port.load(), server_.token);
        switch (verdict.outcome) {
        case RequestOutcome::servePage: servePage(request, verdict.path, verdict.query, verdict.keepAlive); return;
        case RequestOutcome::openWebSocket: upgrade(std::move(request)); return;
        case RequestOutcome::methodNotAllowed:
            respond(request, http::status::method_not_allowed, "Method not allowed", verdict.keepAlive);
            return;
        case RequestOutcome::forbidden:
            respond(request, http::status::forbidden, "Forbidden", verdict.keepAlive);
            return;
        case RequestOutcome::badRequest:
            respond(request, http::status::bad_request, "Bad request", verdict.keepAlive);
            return;
        case RequestOutcome::notFound:
            respond(request, http::status::not_found, "Not found", verdict.keepAlive);
            return;
        }
    }

    void servePage(const http::request<http::string_body>& request, std::string_view path, std::string_view query,
                   bool keepAlive) {
        std::optional<PanelServer::Resource> resource;
        try {
            if (server_.callbacks.resource)
                resource = server_.callbacks.resource(std::string(path), std::string(query));
        } catch (...) {
            respond(request, http::status::internal_server_error, "Internal error", keepAlive);
            return;
        }
        if (!resource)
            respond(request, http::status::not_found, "Not found", keepAlive);
        else
            respond(request, http::status::ok, std::move(resource->body), keepAlive,
                    resource->mimeType.empty() ? "application/octet-stream" : resource->mimeType);
    }

    void upgrade(http::request<http::string_body> request) {
        const PanelServer::ConnectionId id = slot_.id();
        auto session = std::make_shared<WebSocketSession>(server_, stream_.release_socket(), std::move(slot_));
        server_.upgraded(id, session);
        session->start(std::move(request));
    }

    void respond(const http::request<http::string_body>& request, http::status status, std::string body, bool keepAlive,
                 const std::string& mimeType = "text/plain; charset=utf-8") {
        response_ = http::response<http::string_body>{};
        response_.result(status);
        response_.version(request.version() == 10 ? 10 : 11);
        response_.set(http::field::content_type, mimeType);
        if (status == http::status::method_not_allowed)
            response_.set(http::field::allow, "GET, HEAD");
        addSecurityHeaders(response_, server_.contentSecurityPolicy);
        response_.body() = std::move(body);
        response_.keep_alive(keepAlive);
        response_.prepare_payload();
        // HEAD: the length of what GET would send, without it.
        if (request.method() == http::verb::head)
            response_.body().clear();
        write();
    }

    // An answer to a request that could not be read; the connection ends.
    void respondError(http::status status) {
        response_ = http::response<http::string_body>{};
        response_.result(status);
        response_.version(11);
        response_.set(http::field::content_type, "text/plain; charset=utf-8");
        addSecurityHeaders(response_, server_.contentSecurityPolicy);
        response_.body() = std::string(http::obsolete_reason(status));
        response_.keep_alive(false);
        response_.prepare_payload();
        write();
    }

    void write() {
        stream_.expires_after(server_.timeouts.write);
        http::async_write(stream_, response_, [self = shared_from_this()](const error_code& ec, std::size_t) {
            if (ec)
                self->closeSocket();
            else if (self->response_.need_eof())
                self->linger();
            else
                self->readRequest();
        });
    }

    void linger() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(kLingerTime);
        drain();
    }

    void drain() {
        stream_.async_read_some(net::buffer(scratch_),
                                [self = shared_from_this()](const error_code& ec, std::size_t size) {
                                    self->lingered_ += size;
                                    if (ec || self->lingered_ > kMaxLingerBytes)
                                        self->closeSocket();
                                    else
                                        self->drain();
                                });
    }

    void closeSocket() { stream_.close(); }

    ServerCore& server_;
    beast::tcp_stream stream_;
    ConnectionSlot slot_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    std::array<char, 4096> scratch_{};
    std::size_t lingered_ = 0;
};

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
    if (ec) {
        ::close(fd);
        return false;
    }
    listener.bind(tcp::endpoint(net::ip::address_v4::loopback(), 0), ec);
    if (!ec)
        listener.listen(kListenBacklog, ec);
    const tcp::endpoint bound = ec ? tcp::endpoint{} : listener.local_endpoint(ec);
    if (ec) {
        error_code ignored;
        listener.close(ignored);
        return false;
    }
    const std::string portText = std::to_string(bound.port());
    hostByAddress = "127.0.0.1:" + portText;
    hostByName = "localhost:" + portText;
    contentSecurityPolicy = "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                            "img-src data: blob:; font-src data:; media-src data: blob:; connect-src ws://" +
                            hostByAddress + " ws://" + hostByName +
                            "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    port = bound.port();
    waitForConnections();
    running = true;
    try {
        thread = std::thread([this] { run(); });
    } catch (...) {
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
    pthread_setname_np(pthread_self(), "korvo-panel");
    while (true) {
        try {
            io.run();
            break;
        } catch (...) {
            // A handler ran out of memory or similar: carry on with the rest.
        }
    }
    serverThread = std::thread::id{};
}

void ServerCore::stop() {
    if (std::this_thread::get_id() == serverThread.load()) {
        running = false;
        net::post(io, [this] { beginShutdown(); });
        return;
    }
    std::lock_guard lock(lifecycleMutex);
    running = false;
    started = true;
    if (!thread.joinable())
        return;
    net::post(io, [this] { beginShutdown(); });
    thread.join();
    drained = true;
}

void ServerCore::waitForConnections() {
    listener.async_wait(tcp::acceptor::wait_read, [this](const error_code& ec) { onListenerReady(ec); });
}

void ServerCore::onListenerReady(const error_code& ec) {
    if (stopping || ec == net::error::operation_aborted)
        return;
    if (ec) {
        retryAcceptLater();
        return;
    }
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
        if (!ec && !stopping)
            waitForConnections();
    });
}

void ServerCore::adopt(int fd) {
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
    sessions[id] = session;
    session->start();
}

void ServerCore::upgraded(ConnectionId id, const std::shared_ptr<WebSocketSession>& session) { sessions[id] = session; }

void ServerCore::release(ConnectionId id) {
    --connections;
    if (drained)
        return;
    sessions.erase(id);
    if (stopping && sessions.empty())
        graceTimer.cancel();
}

void ServerCore::opened(const std::shared_ptr<WebSocketSession>& session) {
    {
        std::lock_guard lock(socketsMutex);
        sockets[session->id()] = session;
    }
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
    std::lock_guard lock(socketsMutex);
    const auto found = sockets.find(id);
    return found == sockets.end() ? 0 : found->second->queuedBytes();
}

} // namespace

struct PanelServer::Impl : ServerCore {
    using ServerCore::ServerCore;
};

PanelServer::PanelServer(Callbacks callbacks) : PanelServer(std::move(callbacks), Timeouts{}) {}

PanelServer::PanelServer(Callbacks callbacks, Timeouts timeouts)
    : impl_(std::make_unique<Impl>(std::move(callbacks), timeouts)) {}

PanelServer::~PanelServer() = default;

bool PanelServer::start() { return impl_->start(); }

void PanelServer::stop() { impl_->stop(); }

std::uint16_t PanelServer::port() const { return impl_->port.load(); }

const std::string& PanelServer::token() const { return impl_->token; }

std::string PanelServer::pageUrl(const std::string& extraQuery) const {
    std::string url = "http://127.0.0.1:" + std::to_string(port()) + "/index.html?token=" + impl_->token;
    if (!extraQuery.empty())
        url += "&" + extraQuery;
    return url;
}

void PanelServer::send(ConnectionId id, std::string text, Delivery delivery) {
    impl_->send(id, std::move(text), delivery);
}

void PanelServer::broadcast(std::string text, Delivery delivery) { impl_->broadcast(std::move(text), delivery); }

std::size_t PanelServer::connectionCount() const { return impl_->connections.load(); }

std::size_t PanelServer::queuedBytes(ConnectionId id) const { return impl_->queuedBytes(id); }

} // namespace halden
