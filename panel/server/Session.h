#pragma once

namespace halden::panelserver {

// One accepted TCP connection, as the server tracks it for stop().
class Session {
  public:
    virtual ~Session() = default;
    // Begin an orderly close.
    virtual void shutdown() = 0;
    // Close at once.
    virtual void forceClose() = 0;
};

} // namespace halden::panelserver
