#include "WebSocketSession.h"

#include "InvokeQuietly.h"
#include "SecurityHeaders.h"
#include "ServerCore.h"

#include <chrono>
#include <utility>

namespace halden::panelserver {

namespace {

// A close handshake not finished by then ends the connection anyway.
constexpr std::chrono::seconds kCloseHandshakeTimeout{5};
// The read buffer keeps at most this much capacity between messages.
constexpr std::size_t kKeptReadCapacity = 65536;

} // namespace

WebSocketSession::WebSocketSession(ServerCore& server, tcp::socket socket, ConnectionSlot slot)
    : server_(server), ws_(std::move(socket)), stallTimer_(ws_.get_executor()), slot_(std::move(slot)) {}

void WebSocketSession::start(http::request<http::string_body> request) {
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = kCloseHandshakeTimeout;
    timeout.idle_timeout = websocket::stream_base::none();
    timeout.keep_alive_pings = false;
    ws_.set_option(timeout);
    ws_.set_option(
        websocket::stream_base::decorator([policy = server_.contentSecurityPolicy](websocket::response_type& response) {
            addSecurityHeaders(response, policy);
            response.set(http::field::server, "Korvo");
        }));
    ws_.read_message_max(PanelServer::kMaxMessageBytes);
    ws_.auto_fragment(false);
    ws_.text(true);
    request_ = std::move(request);
    ws_.async_accept(request_, [self = shared_from_this()](const error_code& ec) { self->onAccepted(ec); });
}

void WebSocketSession::enqueue(const std::shared_ptr<const std::string>& text, PanelServer::Delivery delivery) {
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

void WebSocketSession::shutdown() { requestClose(websocket::close_code::going_away); }

void WebSocketSession::forceClose() { finish(); }

void WebSocketSession::onAccepted(const error_code& ec) {
    if (ec || finished_) {
        finish();
        return;
    }
    opened_ = true;
    server_.opened(shared_from_this());
    if (!finished_)
        readNext();
}

void WebSocketSession::readNext() {
    ws_.async_read(readBuffer_, [self = shared_from_this()](const error_code& ec, std::size_t) { self->onRead(ec); });
}

void WebSocketSession::onRead(const error_code& ec) {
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

void WebSocketSession::writeNext() {
    writing_ = true;
    std::shared_ptr<const std::string> text = queue_.front();
    armStallTimer();
    ws_.async_write(net::buffer(*text),
                    [self = shared_from_this(), text](const error_code& ec, std::size_t) { self->onWritten(ec); });
}

void WebSocketSession::onWritten(const error_code& ec) {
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
void WebSocketSession::armStallTimer() {
    const std::uint64_t generation = ++writeGeneration_;
    stallTimer_.expires_after(server_.timeouts.write);
    stallTimer_.async_wait([self = shared_from_this(), generation](const error_code& ec) {
        if (!ec && generation == self->writeGeneration_ && self->writing_)
            self->finish();
    });
}

// Sends a close frame once the write under way, if any, is done; what is
// still queued is given up.
void WebSocketSession::requestClose(websocket::close_code code) {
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

void WebSocketSession::beginClose() {
    writing_ = true;
    ws_.async_close(closeCode_, [self = shared_from_this()](const error_code&) {
        self->writing_ = false;
        self->finish();
    });
}

// Ends the session once: closes the socket, which completes whatever is
// pending, and reports the close if the open was reported.
void WebSocketSession::finish() {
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

} // namespace halden::panelserver
