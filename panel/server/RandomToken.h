#pragma once

#include <string>

namespace halden::panelserver {

// 32 lower-case hex digits: 128 bits from the system's random source. Throws
// std::system_error when that fails.
std::string randomToken();

} // namespace halden::panelserver
