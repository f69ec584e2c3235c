// korvo-webview: shows Korvo's panel page inside the program's own window on
// Linux. The program embeds the helper's plug window over XEmbed and talks
// with it line by line; see Protocol.h.
//
//     korvo-webview --url http://127.0.0.1:PORT/PATH [--background R,G,B]
//
// Reports on standard output: "plug <window id>", "loaded", "load failed
// <message>", "web process ended", and "drag 1" or "drag 0" for each drag.
// Commands on standard input: "reload", "focus 1", "focus 0", "drag <absolute
// path>", "quit"; the end of standard input quits too.

#include "Options.h"
#include "PanelView.h"
#include "ParentWatch.h"
#include "Protocol.h"
#include "WebProcesses.h"

#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <cstdio>

using namespace halden::webview;

namespace {

bool quitting = false;

void quit() { quitting = true; }

} // namespace

int main(int argc, char** argv) {
    ParentWatch parent;
    if (!parent.arm())
        return 0;

    const ParsedOptions parsed = parseCommandLine(argc, argv);
    if (!parsed.options) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return 2;
    }

    // A report to an embedder that has gone fails instead of ending the
    // helper before its web processes.
    std::signal(SIGPIPE, SIG_IGN);
    Channel channel;
    parent.watch(quit);

    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "korvo-webview: cannot open the display\n");
        return 1;
    }

    {
        PanelView panel(
            *parsed.options, [&channel](std::string_view line) { channel.report(line); }, quit);
        channel.listen(
            [&panel, &channel](const CommandLine& command) {
                switch (command.command) {
                case Command::Reload: panel.reload(); break;
                case Command::FocusIn: panel.setFocus(true); break;
                case Command::FocusOut: panel.setFocus(false); break;
                case Command::Drag: channel.report(panel.dragFile(command.argument) ? "drag 1" : "drag 0"); break;
                case Command::Quit: quit(); break;
                case Command::Unknown: break;
                }
            },
            quit);
        panel.start();
        // Each quit() comes from a handler that this loop runs (or from the
        // first report, before it), so the loop ends as soon as it returns.
        while (!quitting)
            g_main_context_iteration(nullptr, TRUE);
    }
    // With the view and its context gone, the web engine's processes end:
    // wait for them, so that none outlives the helper.
    if (!awaitWebProcesses(std::chrono::seconds(3)))
        std::fprintf(stderr, "korvo-webview: web processes still running\n");
    return 0;
}
