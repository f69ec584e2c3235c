/*
 * Forwards the public calls to a ServerCore kept behind a pointer, so users of the class do not
 * depend on its definition. Only pageUrl() does work of its own, building the page's address from
 * the port and token.
 */
#include "PanelServer.h"

#include "ServerCore.h"

#include <utility>

namespace halden {

struct PanelServer::Impl : panelserver::ServerCore {
    using ServerCore::ServerCore;
};

PanelServer::PanelServer(Callbacks callbacks) : PanelServer(std::move(callbacks), Timeouts{}) {}

PanelServer::PanelServer(Callbacks callbacks, Timeouts timeouts)
    : impl_(std::make_unique<Impl>(std::move(callbacks), timeouts)) {}

// Defaulted here because deleting the Impl needs its complete type.
PanelServer::~PanelServer() = default;

bool PanelServer::start() { return impl_->start(); }

void PanelServer::stop() { impl_->stop(); }

std::uint16_t PanelServer::port() const { return impl_->port.load(); }

const std::string& PanelServer::token() const { return impl_->token; }

// Useful only after start() has succeeded, since the port is 0 before. The extra text is appended
// unescaped, so callers must encode it: "a=1" adds "&a=1".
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
