/*
 * Keeps the queue, flags and timer that take a WebSocket from accepting through open and closing
 * to finished. writeNext() and onWritten() alternate to empty the queue, readNext() and onRead()
 * to take messages, and failures on either side end in finish(). Pending operations hold a shared
 * pointer to the session, so a shared_ptr must own it before start().
 */
#pragma once

#include "BoostAliases.h"
#include "ConnectionSlot.h"
#include "PanelServer.h"
#include "Session.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace halden::panelserver {

struct ServerCore;

// One WebSocket, from the accepted upgrade until its socket closes: reads the
// page's messages and writes the server's, in order, one write at a time.
class WebSocketSession : public Session, public std::enable_shared_from_this<WebSocketSession> {
  public:
    WebSocketSession(ServerCore& server, tcp::socket socket, ConnectionSlot slot);

    PanelServer::ConnectionId id() const { return slot_.id(); }
    // Any thread.
    std::size_t queuedBytes() const { return queued_.load(std::memory_order_relaxed); }

    // Answers the upgrade request.
    void start(http::request<http::string_body> request);
    // Does nothing once closing has begun. A text that takes the queue past kMaxQueuedBytes ends
    // the session.
    void enqueue(const std::shared_ptr<const std::string>& text, PanelServer::Delivery delivery);

    void shutdown() override;
    void forceClose() override;

  private:
    void onAccepted(const error_code& ec);
    void readNext();
    void onRead(const error_code& ec);
    void writeNext();
    void onWritten(const error_code& ec);
    void armStallTimer();
    void requestClose(websocket::close_code code);
    void beginClose();
    void finish();

    ServerCore& server_;
    websocket::stream<beast::tcp_stream> ws_;
    net::steady_timer stallTimer_;
    ConnectionSlot slot_;
    http::request<http::string_body> request_;
    beast::flat_buffer readBuffer_;
    // The text being written stays at the front until onWritten() removes it.
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::atomic<std::size_t> queued_{0};
    // Changes when a write starts or ends, so a stall timer that expired just before its cancel
    // finds another number and does nothing.
    std::uint64_t writeGeneration_ = 0;
    websocket::close_reason closeCode_;
    // Also true while the close frame is under way.
    bool writing_ = false;
    bool opened_ = false;
    bool closeRequested_ = false;
    bool finished_ = false;
};

} // namespace halden::panelserver
