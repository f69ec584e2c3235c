/*
 * Builds the policy text for one port, naming both loopback spellings because hostNamesServer()
 * accepts either and a browser matches the policy's hosts by name, not by the address behind them.
 */
#include "SecurityHeaders.h"

namespace halden::panelserver {

std::string contentSecurityPolicy(std::uint16_t port) {
    const std::string portText = std::to_string(port);
    return "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
           "img-src data: blob:; font-src data:; media-src data: blob:; connect-src ws://127.0.0.1:" +
           portText + " ws://localhost:" + portText + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

} // namespace halden::panelserver
