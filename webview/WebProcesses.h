#pragma once

#include <chrono>

namespace halden::webview {

// Runs the main loop until the web engine's processes that the helper started
// have ended and been reaped, or until `limit` has passed. True when none is
// left.
bool awaitWebProcesses(std::chrono::milliseconds limit);

} // namespace halden::webview
