/*
 * Raises the server's connection count on construction and calls release() on destruction.
 */
#include "ConnectionSlot.h"

#include "ServerCore.h"

#include <utility>

namespace halden::panelserver {

ConnectionSlot::ConnectionSlot(ServerCore& server, PanelServer::ConnectionId id) : server_(&server), id_(id) {
    ++server.connections;
}

// The moved-from slot is left with a null server, so its destructor releases nothing.
ConnectionSlot::ConnectionSlot(ConnectionSlot&& other) noexcept
    : server_(std::exchange(other.server_, nullptr)), id_(other.id_) {}

ConnectionSlot::~ConnectionSlot() {
    if (server_ != nullptr)
        server_->release(id_);
}

} // namespace halden::panelserver
