#pragma once

#include <optional>

namespace halden::webview {

// The port of a http://127.0.0.1:PORT/... address (80 when it names none), or
// nothing for any other address.
std::optional<int> loopbackPort(const char* uri);

// The panel's origin, http://127.0.0.1:PORT, which the view never leaves.
class PanelOrigin {
  public:
    explicit PanelOrigin(int port) : port_(port) {}

    // A page or resource of the panel itself.
    bool contains(const char* uri) const;
    // Bytes the panel's page made itself: its own blob: URLs or data: URLs.
    bool ownsPageData(const char* uri) const;

  private:
    int port_;
};

} // namespace halden::webview
