#include "WebProcesses.h"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace halden::webview {

namespace {

// Whether /proc/PID/stat is that of one of the web engine's processes
// (WebKitWebProcess, WebKitNetworkProcess, ...) started by `parent`. The
// helper may have other children: whatever its own parent left it, before
// the program was run in it.
bool isWebProcessOf(const std::filesystem::path& stat, pid_t parent) {
    std::ifstream file(stat);
    std::string text;
    std::getline(file, text);
    // "PID (NAME) STATE PPID ...": the name may itself hold spaces and
    // parentheses.
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    if (text.compare(open + 1, 6, "WebKit") != 0)
        return false;
    const auto state = text.find_first_not_of(' ', close + 1);
    if (state == std::string::npos)
        return false;
    try {
        return static_cast<pid_t>(std::stol(text.substr(state + 1))) == parent;
    } catch (const std::exception&) {
        return false;
    }
}

bool hasWebProcesses() {
    const pid_t self = getpid();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (isWebProcessOf(entry.path() / "stat", self))
            return true;
    }
    return false;
}

} // namespace

bool awaitWebProcesses(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The loop reaps ended children through their child watches.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (!hasWebProcesses())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        g_usleep(20 * 1000);
    }
}

} // namespace halden::webview
