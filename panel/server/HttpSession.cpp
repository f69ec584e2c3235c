/*
 * Runs one connection as a chain of asynchronous steps: read a request, check it, answer it, then
 * read the next one or linger and close. Each completion handler holds a shared pointer to the
 * session, which keeps it alive while a step is pending, so the session must be owned by a
 * shared_ptr before start(). The parser, response and buffers are members because the operations
 * use them after the starting call has returned. An upgrade ends the chain by moving the socket
 * and the slot into a WebSocketSession.
 */
#include "HttpSession.h"

#include "RequestChecks.h"
#include "SecurityHeaders.h"
#include "ServerCore.h"
#include "WebSocketSession.h"

#include <chrono>
#include <cstdint>
#include <utility>

namespace halden::panelserver {

namespace {

// A GET carries no body worth reading; anything larger is refused with 413.
constexpr std::size_t kMaxRequestBodyBytes = 16384;
// After an answer that ends the connection, what the client still sends is
// read and discarded for at most this long and this much, so that closing
// does not reset the connection before the client has read the answer.
constexpr std::chrono::seconds kLingerTime{2};
constexpr std::size_t kMaxLingerBytes = 1 << 20;

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

// Collects every occurrence of the field, so a repeated Host or Origin reaches the check as
// several values instead of just the first.
std::vector<std::string_view> values(const http::request<http::string_body>& request, http::field field) {
    std::vector<std::string_view> found;
    const auto [first, last] = request.equal_range(field);
    for (auto it = first; it != last; ++it)
        found.push_back(view(it->value()));
    return found;
}

// The target, hosts and origins are views into the request, so the facts must be used before it is
// moved or destroyed.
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

} // namespace

HttpSession::HttpSession(ServerCore& server, tcp::socket socket, ConnectionSlot slot)
    : server_(server), stream_(std::move(socket)), slot_(std::move(slot)) {}

void HttpSession::start() { readRequest(); }

// HTTP has no closing handshake to wait for, so the gentle and the forced end are the same.
void HttpSession::shutdown() { closeSocket(); }

void HttpSession::forceClose() { closeSocket(); }

void HttpSession::readRequest() {
    // A parser reads a single message, so each request gets a new one. The buffer is kept, as it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(PanelServer::kMaxHeaderBytes));
    parser_->body_limit(kMaxRequestBodyBytes);
    // The deadline also runs while a kept-alive connection is idle: with the default of 10
    // seconds, a client that sends nothing for that long is closed without an answer.
    stream_.expires_after(server_.timeouts.request);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](const error_code& ec, std::size_t) { self->onRequest(ec); });
}

void HttpSession::onRequest(const error_code& ec) {
    if (ec == http::error::header_limit) {
        respondError(http::status::request_header_fields_too_large);
    } else if (ec == http::error::body_limit) {
        respondError(http::status::payload_too_large);
    } else if (ec == http::error::end_of_stream || ec == beast::error::timeout) {
        closeSocket();
    } else if (ec && ec.category() == http::make_error_code(http::error::bad_target).category()) {
        // The bad_target code only serves to name the HTTP error category, so other malformed
        // requests get 400 too. The header limit, body limit and end of stream belong to that same
        // category and must therefore be tested first; socket errors fall through to the plain
        // close.
        respondError(http::status::bad_request);
    } else if (ec) {
        closeSocket();
    } else {
        handle(parser_->release());
    }
}

void HttpSession::handle(http::request<http::string_body> request) {
    const RequestVerdict verdict = checkRequest(factsOf(request), server_.port.load(), server_.token);
    switch (verdict.outcome) {
    case RequestOutcome::servePage: servePage(request, verdict.path, verdict.query, verdict.keepAlive); return;
    case RequestOutcome::openWebSocket: upgrade(std::move(request)); return;
    case RequestOutcome::methodNotAllowed:
        respond(request, http::status::method_not_allowed, "Method not allowed", verdict.keepAlive);
        return;
    case RequestOutcome::forbidden: respond(request, http::status::forbidden, "Forbidden", verdict.keepAlive); return;
    case RequestOutcome::badRequest:
        respond(request, http::status::bad_request, "Bad request", verdict.keepAlive);
        return;
    case RequestOutcome::notFound: respond(request, http::status::not_found, "Not found", verdict.keepAlive); return;
    }
}

void HttpSession::servePage(const http::request<http::string_body>& request, std::string_view path,
                            std::string_view query, bool keepAlive) {
    // Stays empty when no resource callback is set, which gives 404 just as a callback returning
    // nullopt does.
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

void HttpSession::upgrade(http::request<http::string_body> request) {
    const PanelServer::ConnectionId id = slot_.id();
    // The slot travels with the socket, so the connection stays counted once through the switch,
    // with no gap.
    auto session = std::make_shared<WebSocketSession>(server_, stream_.release_socket(), std::move(slot_));
    server_.upgraded(id, session);
    session->start(std::move(request));
}

void HttpSession::respond(const http::request<http::string_body>& request, http::status status, std::string body,
                          bool keepAlive, const std::string& mimeType) {
    response_ = http::response<http::string_body>{};
    response_.result(status);
    // Set before keep_alive() below, which writes the Connection header to suit the version: 1.0
    // closes by default, 1.1 stays open.
    response_.version(request.version() == 10 ? 10 : 11);
    response_.set(http::field::content_type, mimeType);
    if (status == http::status::method_not_allowed)
        response_.set(http::field::allow, "GET, HEAD");
    addSecurityHeaders(response_, server_.contentSecurityPolicy);
    response_.body() = std::move(body);
    response_.keep_alive(keepAlive);
    // Takes Content-Length from the body, so it must run before the body is cleared: HEAD for a
    // 500-byte page reports 500 and sends no body.
    response_.prepare_payload();
    // HEAD: the length of what GET would send, without it.
    if (request.method() == http::verb::head)
        response_.body().clear();
    write();
}

// An answer to a request that could not be read; the connection ends.
void HttpSession::respondError(http::status status) {
    response_ = http::response<http::string_body>{};
    response_.result(status);
    response_.version(11);
    response_.set(http::field::content_type, "text/plain; charset=utf-8");
    addSecurityHeaders(response_, server_.contentSecurityPolicy);
    response_.body() = std::string(http::obsolete_reason(status));
    // After a failed parse it is not known where a next request would begin, so the connection
    // cannot be reused; this also makes write() go on to linger().
    response_.keep_alive(false);
    response_.prepare_payload();
    write();
}

void HttpSession::write() {
    stream_.expires_after(server_.timeouts.write);
    // Both answer paths set a Content-Length, so need_eof() is true exactly when keep-alive was
    // turned off.
    http::async_write(stream_, response_, [self = shared_from_this()](const error_code& ec, std::size_t) {
        if (ec)
            self->closeSocket();
        else if (self->response_.need_eof())
            self->linger();
        else
            self->readRequest();
    });
}

void HttpSession::linger() {
    error_code ignored;
    // Closing only the sending side tells the client that the answer is complete while its
    // remaining bytes can still be read.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // Set once here and not renewed in drain(), so the limit covers the whole wait however
    // steadily the client sends.
    stream_.expires_after(kLingerTime);
    drain();
}

void HttpSession::drain() {
    stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](const error_code& ec, std::size_t size) {
        self->lingered_ += size;
        // Exactly the limit is still allowed: 256 full reads of 4096 bytes make 1048576, and the
        // next byte closes the connection.
        if (ec || self->lingered_ > kMaxLingerBytes)
            self->closeSocket();
        else
            self->drain();
    });
}

// Closing cancels a pending step, whose handler then gets an error and comes here again; a second
// close does nothing.
void HttpSession::closeSocket() { stream_.close(); }

} // namespace halden::panelserver
