#pragma once

#include "PanelServer.h"

namespace halden::panelserver {

struct ServerCore;

// Counts one open connection from accept until its session is destroyed.
class ConnectionSlot {
  public:
    ConnectionSlot(ServerCore& server, PanelServer::ConnectionId id);
    ConnectionSlot(ConnectionSlot&& other) noexcept;
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;
    ~ConnectionSlot();

    PanelServer::ConnectionId id() const { return id_; }

  private:
    ServerCore* server_;
    PanelServer::ConnectionId id_;
};

} // namespace halden::panelserver
