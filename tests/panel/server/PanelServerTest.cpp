/*
 * Drives a real PanelServer over loopback with HTTP and WebSocket clients, and checks what it
 * answers, what it reports and which connections it drops. The fixture's callbacks log into Events
 * under a mutex, and the test thread waits on that log, since reports need not come on its own
 * thread. RawClient runs each operation to its end on the test thread, while WsClient hands its
 * stream to a thread of its own and reads only when told, so a test can play a slow page. The
 * callbacks point into the fixture, so the server is stopped before the fixture goes.
 */
#include "PanelServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace halden {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using error_code = beast::error_code;
using namespace std::chrono_literals;
using ConnectionId = PanelServer::ConnectionId;
using Delivery = PanelServer::Delivery;

// Every wait of a test client ends by then.
constexpr auto kWait = 5s;
const std::string kDocument = "<!doctype html><title>Korvo</title><p>panel</p>";
const std::string kDocumentType = "text/html; charset=utf-8";

tcp::endpoint loopback(std::uint16_t port) { return {net::ip::address_v4::loopback(), port}; }

// Runs one asynchronous operation of a test client to its end. Every client
// stream has a deadline, so this always returns.
template <class Initiate> error_code complete(net::io_context& io, Initiate&& initiate) {
    // Written by the handler while run() is going on below, so it may live on this stack. The
    // handler takes any further arguments and drops them, which lets connects, reads and writes
    // share this function.
    error_code result;
    initiate([&result](const error_code& ec, auto&&...) { result = ec; });
    // A context that ran out of work stays stopped, and run() would then return at once without
    // doing the new operation.
    io.restart();
    io.run();
    return result;
}

// Polls a condition that nothing announces (counts kept by the server).
template <class Condition> bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!condition()) {
        // Looked at only after the condition failed, so a condition that already holds is true
        // however late it is asked.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A plain TCP client for HTTP, and for bytes that are not HTTP.
class RawClient {
  public:
    // A failed connect is kept in connectError and not treated as a test failure here, because
    // some tests expect to be refused.
    explicit RawClient(std::uint16_t port) {
        // The deadline holds for the operations begun after it, so it is set anew before each one;
        // one left from an earlier step would cut a later one short.
        stream_.expires_after(kWait);
        connectError = complete(io_, [&](auto handler) { stream_.async_connect(loopback(port), handler); });
    }

    error_code write(const std::string& bytes) {
        stream_.expires_after(kWait);
        // The stream only refers to the bytes, which is enough here because complete() returns
        // after the write has ended.
        return complete(io_, [&](auto handler) { net::async_write(stream_, net::buffer(bytes), handler); });
    }

    // One request and its answer on this connection.
    http::response<http::string_body> exchange(const http::request<http::string_body>& request,
                                               error_code* error = nullptr) {
        stream_.expires_after(kWait);
        error_code ec = complete(io_, [&](auto handler) { http::async_write(stream_, request, handler); });
        http::response_parser<http::string_body> parser;
        // The answer to HEAD states the length of a body that never follows. Without this the
        // parser would wait for it until the deadline.
        parser.skip(request.method() == http::verb::head);
        // A failed write leaves nothing to read, and its error is the one to report.
        if (!ec) {
            stream_.expires_after(kWait);
            ec = complete(io_, [&](auto handler) { http::async_read(stream_, buffer_, parser, handler); });
        }
        if (error != nullptr)
            *error = ec;
        return parser.release();
    }

    // Everything the server sends until it closes the connection; false when
    // it did not close it within the wait.
    bool readToEnd(std::string& received) {
        // An earlier read may have taken in more than its own answer; those bytes come first, so
        // nothing the server sent is lost.
        received.assign(static_cast<const char*>(buffer_.data().data()), buffer_.size());
        buffer_.clear();
        stream_.expires_after(kWait);
        std::array<char, 4096> chunk{};
        while (true) {
            std::size_t got = 0;
            const error_code ec = complete(io_, [&](auto handler) {
                stream_.async_read_some(net::buffer(chunk),
                                        [&got, handler](const error_code& e, std::size_t n) mutable {
                                            // The byte count has to be stored before the handler
                                            // is called, since complete() keeps only the error.
                                            got = n;
                                            handler(e);
                                        });
            });
            // Appended before the error is looked at, so bytes that came together with it are
            // kept.
            received.append(chunk.data(), got);
            // An orderly end and a reset both mean the server closed. Only this client's own
            // deadline means it did not.
            if (ec)
                return ec != beast::error::timeout;
        }
    }

    void close() { stream_.close(); }

    error_code connectError;

  private:
    net::io_context io_;
    beast::tcp_stream stream_{io_};
    // Kept from one exchange to the next on the same connection, because a read may bring in bytes
    // beyond the message it was for.
    beast::flat_buffer buffer_;
};

http::request<http::string_body> makeRequest(http::verb method, const std::string& target,
                                             const std::optional<std::string>& host) {
    // The 11 is HTTP/1.1. Without a host the field is left out altogether and not sent empty, so
    // that a missing Host can be tested.
    http::request<http::string_body> request{method, target, 11};
    if (host)
        request.set(http::field::host, *host);
    return request;
}

// A WebSocket client on a thread of its own, reading only once asked to.
class WsClient {
  public:
    struct Setup {
        std::string target;
        // Nothing sends no Origin field, which is another case than the text "null".
        std::optional<std::string> origin;
        std::string host;
        // Bytes; 0 keeps the system's default.
        int receiveBuffer = 0;
    };

    WsClient(std::uint16_t port, const Setup& setup) {
        auto& lowest = beast::get_lowest_layer(ws_);
        // The size has to be set before connecting, because the window TCP offers is settled then;
        // and the socket must be opened by hand, as there is nothing to set an option on before.
        if (setup.receiveBuffer > 0) {
            lowest.socket().open(tcp::v4());
            lowest.socket().set_option(net::socket_base::receive_buffer_size(setup.receiveBuffer));
        }
        // Runs while the handshake request is being built and adds the origin, which Beast does
        // not set itself. It owns a copy of the text and so does not depend on setup.
        ws_.set_option(websocket::stream_base::decorator([origin = setup.origin](websocket::request_type& request) {
            if (origin)
                request.set(http::field::origin, *origin);
        }));
        // One deadline for the connect and the handshake together.
        lowest.expires_after(kWait);
        handshakeError = complete(io_, [&](auto handler) { lowest.async_connect(loopback(port), handler); });
        // Only tried on a connection that stands, so handshakeError keeps the first thing that
        // went wrong.
        if (!handshakeError)
            handshakeError =
                complete(io_, [&](auto handler) { ws_.async_handshake(response, setup.host, setup.target, handler); });
        // The WebSocket stream has timers of its own, set just below; the deadline of the stream
        // under it would otherwise end the connection after five seconds.
        lowest.expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = kWait;
        // No limit on silence, so a page that reads nothing for a long time stays connected until
        // the server decides otherwise.
        timeout.idle_timeout = websocket::stream_base::none();
        ws_.set_option(timeout);
        // 0 lifts Beast's limit on the size of a message, so what ends a connection is the
        // server's rule and not the client's.
        ws_.read_message_max(0);
        // The handshake ran the context dry, so it is made ready again, and the guard keeps run()
        // from returning while nothing is pending. From the next lines on only that thread may
        // touch the stream.
        io_.restart();
        guard_.emplace(io_.get_executor());
        thread_ = std::thread([this] { io_.run(); });
    }

    // The order matters: closing the socket ends a pending read with an error, dropping the guard
    // then lets run() return, and the join makes sure no handler still uses the members. The
    // server sees the connection break off without a close frame, unless it was closed before.
    ~WsClient() {
        net::post(io_, [this] { beast::get_lowest_layer(ws_).close(); });
        guard_.reset();
        thread_.join();
    }

    bool upgraded() const { return !handshakeError; }

    // Whether the message is binary is set on the stream's own thread right before the write. The
    // text is only referred to, which holds because onThread waits for the end.
    error_code send(const std::string& text, bool binary = false) {
        return onThread([&](auto done) {
            ws_.binary(binary);
            ws_.async_write(net::buffer(text), [done](const error_code& ec, std::size_t) mutable { done(ec); });
        });
    }

    // Sends a normal close and waits for the closing handshake to end, unlike the destructor,
    // which just cuts the connection.
    error_code closeGracefully() {
        return onThread([&](auto done) { ws_.async_close(websocket::close_code::normal, done); });
    }

    // Posted, because the stream belongs to the client's thread. Until this is called the messages
    // stay in the system's buffers and then in the server's queue.
    void startReading() {
        net::post(io_, [this] { readNext(); });
    }

    // The next message, or nothing when none came within the wait.
    std::optional<std::string> receive() {
        std::unique_lock lock(mutex_);
        // The end of the connection also wakes the wait, but messages that came before it are
        // still handed out first; nothing is returned only when the list is empty.
        if (!changed_.wait_for(lock, kWait, [&] { return !messages_.empty() || ended_; }) || messages_.empty())
            return std::nullopt;
        std::string text = std::move(messages_.front());
        messages_.pop_front();
        return text;
    }

    // Waits until the server has ended the connection; the close code it
    // sent, or 0 when it sent none.
    std::optional<int> waitForEnd() {
        // Works only after startReading(), as the end is noticed by the read loop alone. Nothing
        // is returned when the connection still stands after the wait.
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kWait, [&] { return ended_; }))
            return std::nullopt;
        return closeCode_;
    }

    std::size_t received() {
        std::lock_guard lock(mutex_);
        return receivedCount_;
    }

    // The count is of all messages since the start, whether or not they were taken out since. A
    // connection that ended wakes the wait early, and the second test then tells whether enough
    // had come.
    bool waitForReceived(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return receivedCount_ >= count || ended_; }) &&
               receivedCount_ >= count;
    }

    // Empties the list but leaves the count, so waitForReceived() goes on counting from the start.
    std::vector<std::string> takeAll() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> all(std::make_move_iterator(messages_.begin()),
                                     std::make_move_iterator(messages_.end()));
        messages_.clear();
        return all;
    }

    error_code handshakeError;
    websocket::response_type response;

  private:
    // Starts an operation on the client's thread and waits for its end.
    template <class Start> error_code onThread(Start start) {
        // Shared by this call and the handler, so it lives until the later of the two is done with
        // it.
        auto promise = std::make_shared<std::promise<error_code>>();
        auto result = promise->get_future();
        net::post(io_, [&start, promise] { start([promise](const error_code& ec) { promise->set_value(ec); }); });
        // An operation that hangs is ended by closing the socket, and its end is waited for before
        // returning: it still refers to the caller's text and to start, which are gone after that.
        if (result.wait_for(kWait) != std::future_status::ready) {
            net::post(io_, [this] { beast::get_lowest_layer(ws_).close(); });
            result.wait();
            return net::error::timed_out;
        }
        return result.get();
    }

    void readNext() {
        ws_.async_read(buffer_, [this](const error_code& ec, std::size_t) {
            // The handler runs on the client's thread, and the lock guards what the test thread
            // reads.
            std::lock_guard lock(mutex_);
            // Any error ends the loop, since no further read is begun.
            if (ec) {
                ended_ = true;
                // Only a close frame brings a code. A connection cut without one is given 0, which
                // tests can tell from 1001 or 1009.
                closeCode_ = ec == websocket::error::closed ? ws_.reason().code : 0;
            } else {
                // Copied out before the buffer is emptied for the next message.
                messages_.push_back(beast::buffers_to_string(buffer_.data()));
                ++receivedCount_;
                buffer_.clear();
                // Posted and not called here, so the next read begins after this handler has let
                // go of the lock.
                net::post(io_, [this] { readNext(); });
            }
            changed_.notify_all();
        });
    }

    net::io_context io_;
    // Keeps the client's thread running while it waits for work.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> guard_;
    websocket::stream<beast::tcp_stream> ws_{io_};
    beast::flat_buffer buffer_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> messages_;
    // Only ever grows; taking messages out does not lower it.
    std::size_t receivedCount_ = 0;
    bool ended_ = false;
    int closeCode_ = 0;
};

// What the server reported, for the test thread to wait on.
struct Events {
    // Guards everything below it, as the server's reports and the test thread both use it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ConnectionId> opened;
    std::vector<ConnectionId> closed;
    std::vector<std::pair<ConnectionId, std::string>> messages;
    std::vector<std::pair<std::string, std::string>> requests;
    // Set by a test once stop() has returned; from then on each report is counted in afterStop as
    // one too many.
    bool stopped = false;
    int afterStop = 0;

    // The change is made while the mutex is held, so it must not call anything that takes the
    // mutex again. Each report wakes the waiting test, which then looks at its own condition.
    template <class Change> void note(Change change) {
        std::lock_guard lock(mutex);
        if (stopped)
            ++afterStop;
        change();
        changed.notify_all();
    }

    // The condition is tested with the mutex held: it may read the lists directly, but must not
    // call openedNow() or closedNow(), which would lock a second time and hang.
    template <class Condition> bool waitFor(Condition condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWait, condition);
    }

    // Returns a copy, so the test can look through it while further reports come in.
    std::vector<ConnectionId> openedNow() {
        std::lock_guard lock(mutex);
        return opened;
    }

    std::vector<ConnectionId> closedNow() {
        std::lock_guard lock(mutex);
        return closed;
    }
};

// The document for paths whose last segment is empty or "index.html".
bool servesDocument(const std::string& path) {
    // For "/x/" the rest after the last slash is empty, so the document is served; for
    // "/index.html/more" it is "more", so it is not. A path without a slash is taken whole,
    // because npos + 1 is 0.
    const std::string last = path.substr(path.rfind('/') + 1);
    return last.empty() || last == "index.html";
}

class PanelServerTest : public ::testing::Test {
  protected:
    void startServer(PanelServer::Timeouts timeouts = {}) {
        PanelServer::Callbacks callbacks;
        callbacks.resource = [this](const std::string& path,
                                    const std::string& query) -> std::optional<PanelServer::Resource> {
            // Noted before the decision, so paths that end in 404 are on the list too, and a
            // request missing from it never got as far as the callback.
            events.note([&] { events.requests.emplace_back(path, query); });
            if (!servesDocument(path))
                return std::nullopt;
            return PanelServer::Resource{kDocument, kDocumentType};
        };
        callbacks.opened = [this](ConnectionId id) { events.note([&] { events.opened.push_back(id); }); };
        callbacks.message = [this](ConnectionId id, std::string text) {
            // The page's questions are answered through send(), as the
            // instrument does.
            if (text.rfind("echo", 0) == 0)
                server->send(id, text, Delivery::always);
            // Comes after the echo because the text is moved away here.
            events.note([&] { events.messages.emplace_back(id, std::move(text)); });
        };
        callbacks.closed = [this](ConnectionId id) { events.note([&] { events.closed.push_back(id); }); };
        // The callbacks hold a pointer to the fixture, so the server must be stopped while the
        // fixture is whole. A second start in one test puts a new server in place of the old one.
        server = std::make_unique<PanelServer>(std::move(callbacks), timeouts);
        ASSERT_TRUE(server->start());
        // The port is known only once the server runs, so the helpers for host, origin and page
        // need startServer() to have come first.
        ASSERT_NE(server->port(), 0);
    }

    // Also runs after tests that stopped the server themselves, so stop() has to bear being called
    // twice.
    void TearDown() override {
        if (server)
            server->stop();
    }

    std::string portText() const { return std::to_string(server->port()); }
    std::string host() const { return "127.0.0.1:" + portText(); }
    std::string origin() const { return "http://127.0.0.1:" + portText(); }
    std::string withToken(const std::string& path) const { return path + "?token=" + server->token(); }
    // What a real page would send: the token in the query, and an origin and host that name this
    // server's own address and port.
    WsClient::Setup page() const { return {withToken("/socket"), origin(), host()}; }

    // Opens a new connection for each request and closes it on return, so the answer does not
    // depend on what an earlier request did.
    http::response<http::string_body> get(const std::string& target, error_code* error = nullptr) {
        RawClient client(server->port());
        return client.exchange(makeRequest(http::verb::get, target, host()), error);
    }

    // Opens a page's WebSocket and waits for the server to report it.
    std::pair<std::unique_ptr<WsClient>, ConnectionId> openPage(int receiveBuffer = 0) {
        WsClient::Setup setup = page();
        setup.receiveBuffer = receiveBuffer;
        // Counted before connecting, since the report may come before the handshake returns here.
        // The newest entry is then taken as this page's, which holds only while pages are opened
        // one at a time.
        const std::size_t before = events.openedNow().size();
        auto client = std::make_unique<WsClient>(server->port(), setup);
        EXPECT_TRUE(client->upgraded()) << client->handshakeError.message();
        EXPECT_TRUE(events.waitFor([&] { return events.opened.size() > before; }));
        const auto opened = events.openedNow();
        // 0 is returned only when no page was ever reported, and the expectation above has failed
        // by then.
        return {std::move(client), opened.empty() ? 0 : opened.back()};
    }

    Events events;
    std::unique_ptr<PanelServer> server;
};

TEST_F(PanelServerTest, TokenIsRandomHexAndPageUrlCarriesIt) {
    startServer();
    const std::string& token = server->token();
    // 32 hexadecimal digits are 128 bits.
    ASSERT_EQ(token.size(), 32u);
    EXPECT_TRUE(std::all_of(token.begin(), token.end(),
                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
    // The address is compared: the token is one stored string and not made anew for each call.
    EXPECT_EQ(&server->token(), &token);
    // Never started, so the token must come from the constructor; and it differs between servers
    // of the same process.
    PanelServer other(PanelServer::Callbacks{});
    EXPECT_NE(other.token(), token);

    const std::string base = "http://127.0.0.1:" + portText() + "/index.html?token=" + token;
    EXPECT_EQ(server->pageUrl(""), base);
    // A further query is joined with "&", since the token has already taken the "?".
    EXPECT_EQ(server->pageUrl("theme=dark"), base + "&theme=dark");

    // Cuts the scheme and host off the page's address, which leaves the path and query a browser
    // would put in its request line.
    const std::string target = server->pageUrl("theme=dark").substr(("http://" + host()).size());
    const auto response = get(target);
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(response.body(), kDocument);
    EXPECT_EQ(response[http::field::content_type], kDocumentType);
}

TEST_F(PanelServerTest, PageNeedsTheToken) {
    startServer();
    const std::string token = server->token();
    std::string otherToken = token;
    // Wrong in the last character alone, so a comparison that stopped early would let it through.
    otherToken.back() = otherToken.back() == '0' ? '1' : '0';
    std::string upper = token;
    // Only the letters change, since in ASCII digits lie below 'a'. The token must be matched
    // exactly, case included.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c; });
    // The token may stand anywhere in the query, but its name has to match whole, so "xtoken" does
    // not count. A token one digit short or long is refused, and so is the right one given twice.
    const struct {
        std::string query;
        http::status status;
    } cases[] = {
        {"token=" + token, http::status::ok},
        {"theme=dark&token=" + token, http::status::ok},
        {"", http::status::forbidden},
        {"theme=dark", http::status::forbidden},
        {"token=", http::status::forbidden},
        {"token", http::status::forbidden},
        {"token=" + otherToken, http::status::forbidden},
        {"token=" + token.substr(0, 31), http::status::forbidden},
        {"token=" + token + "0", http::status::forbidden},
        {"token=" + upper, http::status::forbidden},
        {"xtoken=" + token, http::status::forbidden},
        {"token=" + token + "&token=" + token, http::status::forbidden},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto response = get("/index.html?" + c.query);
        EXPECT_EQ(response.result(), c.status);
        // Looks both ways: the document comes with every 200, and no refusal carries it in its
        // body.
        EXPECT_EQ(response.body() == kDocument, c.status == http::status::ok);
    }
    // The resource callback only ever saw the two good requests.
    std::lock_guard lock(events.mutex);
    EXPECT_EQ(events.requests.size(), 2u);
}

TEST_F(PanelServerTest, HostMustBeTheServerItself) {
    startServer();
    const std::string port = portText();
    // Port 65535 has no next one, so 1 is taken there.
    const std::string otherPort = std::to_string(server->port() == 65535 ? 1 : server->port() + 1);
    // The name is compared without regard to case, and the port must be there and be the server's.
    // "localhost.evil.example" begins with a good name, so comparing only the start would not do.
    const struct {
        std::optional<std::string> host;
        http::status status;
    } cases[] = {
        {"127.0.0.1:" + port, http::status::ok},
        {"localhost:" + port, http::status::ok},
        {"LOCALHOST:" + port, http::status::ok},
        {"evil.example:" + port, http::status::forbidden},
        {"127.0.0.1:" + otherPort, http::status::forbidden},
        {"127.0.0.1", http::status::forbidden},
        {"localhost.evil.example:" + port, http::status::forbidden},
        {std::nullopt, http::status::forbidden},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.value_or("(none)"));
        RawClient client(server->port());
        const auto response = client.exchange(makeRequest(http::verb::get, withToken("/index.html"), c.host));
        EXPECT_EQ(response.result(), c.status);
    }
}

TEST_F(PanelServerTest, ResourceCallbackDecidesByPath) {
    startServer();
    const std::string query = "token=" + server->token() + "&theme=dark";
    // "/socket" without an upgrade is a path like any other: it reaches the callback, which has
    // nothing for it, and ends as 404.
    const struct {
        std::string path;
        http::status status;
    } cases[] = {
        {"/", http::status::ok},
        {"/index.html", http::status::ok},
        {"/x/index.html", http::status::ok},
        {"/x/", http::status::ok},
        {"/favicon.ico", http::status::not_found},
        {"/index.htm", http::status::not_found},
        {"/index.html/more", http::status::not_found},
        {"/socket", http::status::not_found},
    };
    // One kept-alive connection carries them all.
    RawClient client(server->port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        error_code error;
        const auto response = client.exchange(makeRequest(http::verb::get, c.path + "?" + query, host()), &error);
        // Stops at the first failure, because the remaining requests go over the same connection.
        ASSERT_FALSE(error) << error.message();
        EXPECT_EQ(response.result(), c.status);
        EXPECT_TRUE(response.keep_alive());
        if (c.status == http::status::ok) {
            EXPECT_EQ(response.body(), kDocument);
            EXPECT_EQ(response[http::field::content_type], kDocumentType);
        }
        std::lock_guard lock(events.mutex);
        ASSERT_FALSE(events.requests.empty());
        // The callback gets the path without the query, and the query whole and in its order,
        // token included.
        EXPECT_EQ(events.requests.back(), std::make_pair(c.path, query));
    }
}

TEST_F(PanelServerTest, EveryAnswerCarriesSecurityHeaders) {
    startServer();
    const std::string port = portText();
    // Both names of the server are allowed for the socket, because the page may have been opened
    // under either. The port belongs to the policy, so the text can only be built once the server
    // runs.
    const std::string policy = "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                               "img-src data: blob:; font-src data:; media-src data: blob:; connect-src "
                               "ws://127.0.0.1:" +
                               port + " ws://localhost:" + port +
                               "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    // One case for each way an answer is made: document, HEAD, refusal, unknown path and wrong
    // method. Each must carry the same headers.
    const struct {
        http::verb method;
        std::string target;
        http::status status;
    } cases[] = {
        {http::verb::get, withToken("/index.html"), http::status::ok},
        {http::verb::head, withToken("/index.html"), http::status::ok},
        {http::verb::get, "/index.html", http::status::forbidden},
        {http::verb::get, withToken("/missing.png"), http::status::not_found},
        {http::verb::post, withToken("/index.html"), http::status::method_not_allowed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        RawClient client(server->port());
        const auto response = client.exchange(makeRequest(c.method, c.target, host()));
        EXPECT_EQ(response.result(), c.status);
        EXPECT_EQ(response["Cache-Control"], "no-store");
        EXPECT_EQ(response["Referrer-Policy"], "no-referrer");
        EXPECT_EQ(response["X-Content-Type-Options"], "nosniff");
        EXPECT_EQ(response["Content-Security-Policy"], policy);
    }
    // A malformed request's answer too.
    RawClient client(server->port());
    // Sent as raw bytes, because the request type of the HTTP library could not produce it.
    ASSERT_FALSE(client.write("NOT HTTP AT ALL\r\n\r\n"));
    std::string received;
    ASSERT_TRUE(client.readToEnd(received));
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // answer begins with the status line.
    EXPECT_EQ(received.rfind("HTTP/1.1 400", 0), 0u) << received;
    EXPECT_NE(received.find("Content-Security-Policy: " + policy + "\r\n"), std::string::npos);
    EXPECT_NE(received.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);
}

TEST_F(PanelServerTest, OnlyGetAndHeadAreServed) {
    startServer();
    for (const http::verb method :
         {http::verb::post, http::verb::put, http::verb::delete_, http::verb::options, http::verb::patch}) {
        SCOPED_TRACE(std::string(http::to_string(method)));
        RawClient client(server->port());
        auto request = makeRequest(method, withToken("/index.html"), host());
        request.body() = "{}";
        // Sets the Content-Length to the 2 bytes of "{}", so the request is well formed and only
        // its method is at fault.
        request.prepare_payload();
        const auto response = client.exchange(request);
        EXPECT_EQ(response.result(), http::status::method_not_allowed);
        EXPECT_EQ(response[http::field::allow], "GET, HEAD");
    }
    RawClient client(server->port());
    const auto response = client.exchange(makeRequest(http::verb::head, withToken("/index.html"), host()));
    EXPECT_EQ(response.result(), http::status::ok);
    // HEAD states the length GET would have, yet sends no body.
    EXPECT_EQ(response[http::field::content_length], std::to_string(kDocument.size()));
    EXPECT_TRUE(response.body().empty());
    // The connection is still in step after the bodiless answer.
    const auto next = client.exchange(makeRequest(http::verb::get, withToken("/index.html"), host()));
    EXPECT_EQ(next.body(), kDocument);
}

TEST_F(PanelServerTest, UpgradeNeedsTokenOriginAndSocketPath) {
    startServer();
    const std::string port = portText();
    const std::string token = server->token();
    std::string otherToken = token;
    // Changes the first character this time; the page test changes the last.
    otherToken.front() = otherToken.front() == 'a' ? 'b' : 'a';
    // Each refused row departs from a good one in a single point, so its status shows which rule
    // it met. The "null" origin is a text browsers do send, and it is refused like any foreign
    // one.
    const struct {
        std::string name;
        WsClient::Setup setup;
        http::status refusal; // ok: upgraded
    } cases[] = {
        {"address origin", {"/socket?token=" + token, "http://127.0.0.1:" + port, host()}, http::status::ok},
        {"name origin", {"/socket?token=" + token, "http://localhost:" + port, "localhost:" + port}, http::status::ok},
        {"missing token", {"/socket", "http://127.0.0.1:" + port, host()}, http::status::forbidden},
        {"wrong token", {"/socket?token=" + otherToken, "http://127.0.0.1:" + port, host()}, http::status::forbidden},
        {"foreign origin", {"/socket?token=" + token, "http://evil.example:" + port, host()}, http::status::forbidden},
        {"missing origin", {"/socket?token=" + token, std::nullopt, host()}, http::status::forbidden},
        {"origin null", {"/socket?token=" + token, "null", host()}, http::status::forbidden},
        {"https origin", {"/socket?token=" + token, "https://127.0.0.1:" + port, host()}, http::status::forbidden},
        {"origin other port",
         {"/socket?token=" + token, "http://127.0.0.1:" + std::to_string(server->port() + 1), host()},
         http::status::forbidden},
        {"foreign host",
         {"/socket?token=" + token, "http://127.0.0.1:" + port, "evil.example:" + port},
         http::status::forbidden},
        {"other path", {"/index.html?token=" + token, "http://127.0.0.1:" + port, host()}, http::status::not_found},
    };
    // Counts the sockets that should have been reported. Refused ones must appear neither as
    // opened nor as closed.
    std::size_t upgrades = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WsClient client(server->port(), c.setup);
        if (c.refusal == http::status::ok) {
            ++upgrades;
            EXPECT_TRUE(client.upgraded()) << client.handshakeError.message();
            EXPECT_EQ(client.response.result(), http::status::switching_protocols);
            // Waited for here because the client is destroyed at the end of the round, which
            // closes its connection.
            ASSERT_TRUE(events.waitFor([&] { return events.opened.size() == upgrades; }));
        } else {
            // Beast's error for an answer other than 101; the answer itself is kept, so its status
            // can be read.
            EXPECT_EQ(client.handshakeError, websocket::error::upgrade_declined);
            EXPECT_EQ(client.response.result(), c.refusal);
        }
    }
    // Each upgraded client was dropped at the end of its round, so as many closings must follow.
    ASSERT_TRUE(events.waitFor([&] { return events.closed.size() == upgrades; }));
    EXPECT_EQ(events.openedNow().size(), upgrades);
}

TEST_F(PanelServerTest, MessagesRoundTripAndBroadcastReachesEveryPage) {
    startServer();
    auto [first, firstId] = openPage();
    auto [second, secondId] = openPage();
    ASSERT_NE(firstId, secondId);
    first->startReading();
    second->startReading();

    ASSERT_FALSE(first->send("echo {\"call\":\"ping\"}"));
    // Waiting for the echo before the second page speaks fixes the order in which the two messages
    // are logged.
    EXPECT_EQ(first->receive(), "echo {\"call\":\"ping\"}");
    ASSERT_FALSE(second->send("{\"call\":\"quiet\"}"));
    ASSERT_TRUE(events.waitFor([&] { return events.messages.size() == 2; }));
    {
        std::lock_guard lock(events.mutex);
        EXPECT_EQ(events.messages[0], std::make_pair(firstId, std::string("echo {\"call\":\"ping\"}")));
        EXPECT_EQ(events.messages[1], std::make_pair(secondId, std::string("{\"call\":\"quiet\"}")));
    }

    // Neither page has anything waiting, so even a message that may be dropped must arrive.
    server->broadcast("{\"event\":\"step\",\"n\":1}", Delivery::mayDrop);
    server->broadcast("{\"event\":\"kit\"}", Delivery::always);
    server->send(secondId, "{\"answer\":2}", Delivery::always);
    // A page gets its messages in the order they were sent, whatever their delivery.
    for (auto* client : {first.get(), second.get()}) {
        EXPECT_EQ(client->receive(), "{\"event\":\"step\",\"n\":1}");
        EXPECT_EQ(client->receive(), "{\"event\":\"kit\"}");
    }
    EXPECT_EQ(second->receive(), "{\"answer\":2}");
    // Nothing went to the first page but the broadcasts and its echo.
    server->send(firstId, "last", Delivery::always);
    // "last" follows right after the broadcasts, so the answer meant for the second page did not
    // come here.
    EXPECT_EQ(first->receive(), "last");
}

TEST_F(PanelServerTest, OpenedAndClosedReportedOnceEach) {
    startServer();
    auto [polite, politeId] = openPage();
    auto [abrupt, abruptId] = openPage();
    auto [stays, staysId] = openPage();
    polite->startReading();
    ASSERT_FALSE(polite->closeGracefully());
    // Destroying the client cuts the connection without a close frame; it must be reported just as
    // the polite one is.
    abrupt.reset();
    ASSERT_TRUE(events.waitFor([&] { return events.closed.size() == 2; }));
    auto closed = events.closedNow();
    // The two ended independently, so the order of their reports is not fixed and both lists are
    // sorted.
    std::sort(closed.begin(), closed.end());
    std::vector<ConnectionId> expected{politeId, abruptId};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(closed, expected);

    // Closed and unknown connections take messages silently.
    for (const ConnectionId id : {politeId, abruptId, ConnectionId{987654}}) {
        server->send(id, "gone", Delivery::always);
        // An id that is gone, or was never given out, takes up no memory: nothing is queued for
        // it.
        EXPECT_EQ(server->queuedBytes(id), 0u);
    }
    stays->startReading();
    ASSERT_FALSE(stays->send("echo still here"));
    EXPECT_EQ(stays->receive(), "echo still here");
    // Polled, because the count may fall a little later than the closing is reported.
    EXPECT_TRUE(eventually([&] { return server->connectionCount() == 1; }));

    // Stopping closes the last page and must report that too before it returns, as the lists are
    // read at once.
    server->stop();
    EXPECT_EQ(events.openedNow(), (std::vector<ConnectionId>{politeId, abruptId, staysId}));
    closed = events.closedNow();
    ASSERT_EQ(closed.size(), 3u);
    EXPECT_EQ(closed.back(), staysId);
}

TEST_F(PanelServerTest, OffendingMessageClosesOnlyItsConnection) {
    startServer();
    auto [bystander, bystanderId] = openPage();
    bystander->startReading();
    // 1009 is the WebSocket code for a message too big and 1003 for data of a kind not accepted. A
    // text of exactly the limit still passes.
    const struct {
        std::string name;
        std::size_t size;
        bool binary;
        int closeCode; // 0: stays open and is answered
    } cases[] = {
        {"text at the limit", PanelServer::kMaxMessageBytes, false, 0},
        {"text over the limit", PanelServer::kMaxMessageBytes + 1, false, 1009},
        {"binary", 16, true, 1003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [client, id] = openPage();
        client->startReading();
        std::string text = "echo ";
        // Pads with x to the full size, "echo " included, so the size in the row is the exact
        // length of the message.
        text.resize(c.size, 'x');
        ASSERT_FALSE(client->send(text, c.binary));
        if (c.closeCode == 0) {
            const auto answer = client->receive();
            ASSERT_TRUE(answer);
            EXPECT_EQ(*answer, text);
        } else {
            EXPECT_EQ(client->waitForEnd(), c.closeCode);
            // Counted and not just looked for, so a closing reported twice would fail as well. The
            // id is copied under a new name because a structured binding cannot be captured as it
            // is in C++17.
            EXPECT_TRUE(events.waitFor(
                [&, closedId = id] { return std::count(events.closed.begin(), events.closed.end(), closedId) == 1; }));
        }
        // The other page is asked after every case, so damage is pinned to the message that did
        // it.
        ASSERT_FALSE(bystander->send("echo " + c.name));
        EXPECT_EQ(bystander->receive(), "echo " + c.name);
    }
    const auto closed = events.closedNow();
    EXPECT_EQ(std::count(closed.begin(), closed.end(), bystanderId), 0);
}

TEST_F(PanelServerTest, MalformedRequestsAreRefusedAndServerGoesOn) {
    startServer();
    const std::string hostLine = "Host: " + host() + "\r\n";
    // Ends after the Host line without the empty line that would complete it, so each case can add
    // headers of its own.
    const std::string request = "GET " + withToken("/index.html") + " HTTP/1.1\r\n" + hostLine;
    // The binary row gives its length of 15, since its zero bytes would end a plain string. The
    // body row announces 1048576 bytes but sends 65536, so the server has to answer without
    // waiting for the rest. The last row leaves 1024 bytes of the limit for the other lines, and
    // asks for a close so that reading to the end finishes.
    const struct {
        std::string name;
        std::string bytes;
        std::string statusLine;
    } cases[] = {
        {"binary", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), "HTTP/1.1 400"},
        {"words", "NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400"},
        {"no version", "GET /\r\n\r\n", "HTTP/1.1 400"},
        {"bad header line", request + "no colon here\r\n\r\n", "HTTP/1.1 400"},
        {"absolute target", "GET http://" + host() + withToken("/index.html") + " HTTP/1.1\r\n" + hostLine + "\r\n",
         "HTTP/1.1 400"},
        {"header over the limit", request + "X-Pad: " + std::string(PanelServer::kMaxHeaderBytes, 'p') + "\r\n\r\n",
         "HTTP/1.1 431"},
        {"body over the limit", request + "Content-Length: 1048576\r\n\r\n" + std::string(65536, 'b'), "HTTP/1.1 413"},
        {"header just under the limit",
         request + "Connection: close\r\nX-Pad: " + std::string(PanelServer::kMaxHeaderBytes - 1024, 'p') + "\r\n\r\n",
         "HTTP/1.1 200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(server->port());
        ASSERT_FALSE(client.write(c.bytes));
        std::string received;
        EXPECT_TRUE(client.readToEnd(received)) << "the server kept the connection";
        EXPECT_EQ(received.substr(0, c.statusLine.size()), c.statusLine) << received.substr(0, 200);

        // A new connection after each case shows that the server still accepts and answers.
        const auto response = get(withToken("/index.html"));
        EXPECT_EQ(response.result(), http::status::ok);
    }
}

TEST_F(PanelServerTest, SilentClientIsDropped) {
    PanelServer::Timeouts timeouts;
    // Far below the five seconds a client waits, so it is the server that ends the connection
    // first.
    timeouts.request = 200ms;
    startServer(timeouts);
    const std::string partial = "GET " + withToken("/index.html") + " HTTP/1.1\r\nHost: " + host() + "\r\n";
    // Silent from the start, silent within the request line, and silent with all headers sent but
    // for the closing empty line.
    for (const std::string& bytes : {std::string(), partial.substr(0, 10), partial}) {
        SCOPED_TRACE(bytes);
        RawClient silent(server->port());
        RawClient good(server->port());
        if (!bytes.empty()) {
            ASSERT_FALSE(silent.write(bytes));
        }
        std::string received;
        EXPECT_TRUE(silent.readToEnd(received));
        // Dropped without any answer, since there was no complete request to answer.
        EXPECT_EQ(received, "");
        // A client that asks in time is served on its connection.
        const auto response = good.exchange(makeRequest(http::verb::get, withToken("/"), host()));
        EXPECT_EQ(response.result(), http::status::ok);
    }
    // A kept-alive connection that goes quiet is dropped the same way.
    RawClient idle(server->port());
    EXPECT_EQ(idle.exchange(makeRequest(http::verb::get, withToken("/"), host())).result(), http::status::ok);
    std::string received;
    // The time counts from the last answer as well, so keeping a connection alive does not keep it
    // forever.
    EXPECT_TRUE(idle.readToEnd(received));
    EXPECT_EQ(received, "");
}

TEST_F(PanelServerTest, NinthConnectionIsRefused) {
    startServer();
    std::vector<std::unique_ptr<RawClient>> clients;
    // The clients send nothing: a connection takes up a place as soon as it is made.
    for (std::size_t i = 0; i < PanelServer::kMaxConnections; ++i) {
        clients.push_back(std::make_unique<RawClient>(server->port()));
        ASSERT_FALSE(clients.back()->connectError);
    }
    // The system completes a connect before the server has accepted it, so the count has to be
    // waited for.
    ASSERT_TRUE(eventually([&] { return server->connectionCount() == PanelServer::kMaxConnections; }));
    {
        RawClient ninth(server->port());
        std::string received;
        // The connect may well succeed, so the refusal shows as an immediate end without a single
        // byte.
        EXPECT_TRUE(ninth.readToEnd(received));
        EXPECT_EQ(received, "");
    }
    // The refused one took no place and pushed out none of the others.
    EXPECT_EQ(server->connectionCount(), PanelServer::kMaxConnections);
    // The eight are served still.
    EXPECT_EQ(clients.front()->exchange(makeRequest(http::verb::get, withToken("/"), host())).result(),
              http::status::ok);

    clients.pop_back();
    clients.pop_back();
    // Two places are freed and waited for: one is used by the request below and one by the page,
    // even if the first is not given back yet.
    ASSERT_TRUE(eventually([&] { return server->connectionCount() == PanelServer::kMaxConnections - 2; }));
    EXPECT_EQ(get(withToken("/")).result(), http::status::ok);
    auto [page, id] = openPage();
    page->startReading();
    ASSERT_FALSE(page->send("echo ok"));
    EXPECT_EQ(page->receive(), "echo ok");
}

// The number leads and dots fill up to the size: "event 12 ....". A size shorter than the text
// would cut it, so it must leave room for the number.
std::string event(std::size_t index, std::size_t size) {
    std::string text = "event " + std::to_string(index) + " ";
    text.resize(size, '.');
    return text;
}

// Skips the six characters of "event " and reads up to the space, so "event 12 ..." gives 12.
std::size_t eventIndex(const std::string& text) { return std::stoul(text.substr(6)); }

TEST_F(PanelServerTest, SlowReaderMissesEventsButNotAnswers) {
    startServer();
    // A small receive buffer, so little can hide in the system's buffers.
    auto [slow, slowId] = openPage(16384);
    auto [fast, fastId] = openPage();
    fast->startReading();

    constexpr std::size_t kEventBytes = 4096;
    // 64 events of 4096 bytes are 256 KiB, after which the sender waits for the fast page to catch
    // up. Sent without a pause, they could fill its queue as well, and it would miss events too.
    constexpr std::size_t kBatch = 64;
    constexpr std::size_t kEvents = 8192; // 32 MiB
    for (std::size_t sent = 0; sent < kEvents;) {
        for (std::size_t i = 0; i < kBatch; ++i, ++sent)
            server->broadcast(event(sent, kEventBytes), Delivery::mayDrop);
        ASSERT_TRUE(fast->waitForReceived(sent));
    }
    // Room for one event more than the threshold: the one that was still accepted when the queue
    // stood just at it.
    EXPECT_LE(server->queuedBytes(slowId), PanelServer::kDropAboveBytes + kEventBytes);
    const auto fastEvents = fast->takeAll();
    ASSERT_EQ(fastEvents.size(), kEvents);
    // Compared one by one, so for the fast page nothing is missing, doubled or out of order.
    for (std::size_t i = 0; i < kEvents; ++i)
        ASSERT_EQ(fastEvents[i], event(i, kEventBytes));

    // Answers and file transfers queue beyond the drop threshold.
    const std::string file(3 << 20, 'f');
    server->send(slowId, file, Delivery::always);
    server->send(slowId, "{\"answer\":1}", Delivery::always);
    server->broadcast(event(kEvents, kEventBytes), Delivery::mayDrop);
    // Greater than the file alone, so the answer behind it is queued too. It is polled because
    // send() may return before the message is in the queue.
    EXPECT_TRUE(eventually([&, id = slowId] { return server->queuedBytes(id) > file.size(); }));

    slow->startReading();
    std::vector<std::string> got;
    // The answer was the last message that had to arrive, so reading stops there; whether the
    // later event came does not matter.
    while (got.empty() || got.back() != "{\"answer\":1}") {
        auto next = slow->receive();
        ASSERT_TRUE(next) << "after " << got.size() << " messages";
        got.push_back(std::move(*next));
    }
    // At least one event besides the file and the answer, so the indexes below are valid.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[got.size() - 2], file);
    std::size_t previous = 0;
    // The last two entries are the file and the answer; everything before them must be an event.
    for (std::size_t i = 0; i + 2 < got.size(); ++i) {
        const std::size_t index = eventIndex(got[i]);
        // Built again from its number and compared whole: an event may be missing, but never cut
        // or mixed.
        ASSERT_EQ(got[i], event(index, kEventBytes));
        if (i > 0) {
            // Gaps are allowed, going back or repeating is not.
            EXPECT_GT(index, previous);
        }
        previous = index;
    }
    EXPECT_LT(got.size() - 2, kEvents) << "no event was dropped for the slow page";
    // The fast page never fell behind, so it had the last event too.
    EXPECT_EQ(fast->receive(), event(kEvents, kEventBytes));
    // Falling behind costs the slow page events, never its connection.
    EXPECT_EQ(events.closedNow().size(), 0u);
}

TEST_F(PanelServerTest, StalledReaderIsDroppedAlone) {
    // Two ways to end a page that does not read. Two messages of 8 MiB are stuck in a write that
    // may last 300 ms; four of 80 MiB come to 320 MiB, with the write timeout left as it is, to
    // pile up in the queue instead.
    const struct {
        std::string name;
        std::chrono::milliseconds writeTimeout;
        std::size_t messageBytes;
        int messages;
    } cases[] = {
        {"write stalls", 300ms, 8 << 20, 2},
        {"queue over the limit", PanelServer::Timeouts{}.write, 80 << 20, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelServer::Timeouts timeouts;
        timeouts.write = c.writeTimeout;
        startServer(timeouts);
        auto [stalled, stalledId] = openPage(16384);
        auto [other, otherId] = openPage();
        other->startReading();

        const std::string big(c.messageBytes, 'z');
        for (int i = 0; i < c.messages; ++i)
            server->send(stalledId, big, Delivery::always);
        // The whole list is compared, so the other page must not have been closed along with the
        // stalled one.
        ASSERT_TRUE(events.waitFor([&, id = stalledId] { return events.closed == std::vector<ConnectionId>{id}; }));
        EXPECT_TRUE(eventually([&] { return server->connectionCount() == 1; }));
        // What was waiting for the dropped page is let go with it.
        EXPECT_EQ(server->queuedBytes(stalledId), 0u);

        ASSERT_FALSE(other->send("echo unaffected"));
        EXPECT_EQ(other->receive(), "echo unaffected");
        // Stopped before the lists are cleared: they are cleared without the lock, so no report
        // may come meanwhile. The next round compares the whole list and needs it empty.
        server->stop();
        events.closed.clear();
        events.opened.clear();
    }
}

TEST_F(PanelServerTest, SocketsAreCloseOnExec) {
    startServer();
    RawClient first(server->port());
    RawClient second(server->port());
    auto [page, id] = openPage();
    // Connections still on their way would be missing from the descriptors, so all three must have
    // been accepted first.
    ASSERT_TRUE(eventually([&] { return server->connectionCount() == 3; }));

    // The server's sockets are those whose own port is the server's.
    std::size_t serverSockets = 0;
    // Goes through every open descriptor of this process. Both ends of each connection are in it,
    // as the clients live here too.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        // The call fails for descriptors that are not sockets, and those are passed over. Accepted
        // sockets keep the listener's port as their own, while the clients' sockets have other
        // ones, so the port tells the two ends apart.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET ||
            ntohs(address.sin_port) != server->port())
            continue;
        ++serverSockets;
        const int flags = ::fcntl(fd, F_GETFD);
        EXPECT_NE(flags, -1);
        // Without the flag a program started by this process would inherit the socket, and could
        // hold the port or a connection open after the server has let go.
        EXPECT_TRUE(flags & FD_CLOEXEC) << "descriptor " << fd;
    }
    EXPECT_EQ(serverSockets, 4u); // the listener and three connections
}

TEST_F(PanelServerTest, StopClosesEverythingAndCallsNothingAfter) {
    startServer();
    auto [first, firstId] = openPage();
    auto [second, secondId] = openPage();
    first->startReading();
    second->startReading();
    RawClient idle(server->port());
    RawClient midRequest(server->port());
    // Leaves a request half sent, so stopping also meets a connection in the middle of reading.
    ASSERT_FALSE(midRequest.write("GET / HTTP/1.1\r\n"));
    ASSERT_TRUE(eventually([&] { return server->connectionCount() == 4; }));

    const auto before = std::chrono::steady_clock::now();
    server->stop();
    const auto took = std::chrono::steady_clock::now() - before;
    {
        std::lock_guard lock(events.mutex);
        // Set only after stop() has returned. The closings reported while it ran are rightful, and
        // only what comes later is counted.
        events.stopped = true;
    }
    // Stopping must not wait for the two clients that stay silent.
    EXPECT_LT(took, 2s);
    EXPECT_EQ(server->connectionCount(), 0u);
    auto closed = events.closedNow();
    std::sort(closed.begin(), closed.end());
    // Only the pages are reported as closed; plain HTTP connections were never reported as opened.
    EXPECT_EQ(closed, (std::vector<ConnectionId>{firstId, secondId}));

    // Pages were told the server is going away.
    EXPECT_EQ(first->waitForEnd(), 1001);
    EXPECT_EQ(second->waitForEnd(), 1001);
    for (RawClient* client : {&idle, &midRequest}) {
        std::string received;
        EXPECT_TRUE(client->readToEnd(received));
    }

    // Nothing reaches or comes from a stopped server.
    server->send(firstId, "late", Delivery::always);
    server->broadcast("late", Delivery::always);
    // The result is not looked at, since the connection has ended; what counts is that no report
    // comes of it.
    first->send("echo late");
    RawClient refused(server->port());
    // The listening socket is closed too, so a new connect is refused outright.
    EXPECT_TRUE(refused.connectError);
    server->stop();
    // A server runs once: after a stop it refuses to start again, and a new one has to be made.
    EXPECT_FALSE(server->start());
    std::lock_guard lock(events.mutex);
    // Read under the lock and at the very end, so that all the attempts above had their chance to
    // cause a late report.
    EXPECT_EQ(events.afterStop, 0);
}

} // namespace
} // namespace halden
