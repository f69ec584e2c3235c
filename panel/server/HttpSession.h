#pragma once

#include "BoostAliases.h"
#include "ConnectionSlot.h"
#include "Session.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace halden::panelserver {

struct ServerCore;

// One accepted connection while it speaks HTTP: reads requests one at a time,
// answers them, and hands the connection to a WebSocketSession when a request
// to open one passes the checks.
class HttpSession : public Session, public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(ServerCore& server, tcp::socket socket, ConnectionSlot slot);

    void start();
    void shutdown() override;
    void forceClose() override;

  private:
    void readRequest();
    void onRequest(const error_code& ec);
    void handle(http::request<http::string_body> request);
    void servePage(const http::request<http::string_body>& request, std::string_view path, std::string_view query,
                   bool keepAlive);
    void upgrade(http::request<http::string_body> request);
    void respond(const http::request<http::string_body>& request, http::status status, std::string body, bool keepAlive,
                 const std::string& mimeType = "text/plain; charset=utf-8");
    void respondError(http::status status);
    void write();
    void linger();
    void drain();
    void closeSocket();

    ServerCore& server_;
    beast::tcp_stream stream_;
    ConnectionSlot slot_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    std::array<char, 4096> scratch_{};
    std::size_t lingered_ = 0;
};

} // namespace halden::panelserver
