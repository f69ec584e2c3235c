#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>

namespace halden::webview {

// What the embedding program asks for, one line each on standard input:
// "reload", "focus 1", "focus 0", "drag <absolute path>", "quit".
enum class Command { Reload, FocusIn, FocusOut, Drag, Quit, Unknown };

struct CommandLine {
    Command command = Command::Unknown;
    std::string argument; // the file of "drag"
};

CommandLine parseCommand(std::string_view line);

// The line protocol with the embedding program. Reports go out on standard
// output, one line each, as they happen; commands come in on standard input.
//
// Both streams move to private descriptors at once: descriptor 1 then shares
// standard error and descriptor 0 reads /dev/null. The web engine's own
// processes, which inherit the ordinary descriptors, so never hold the
// embedding program's pipes open, and nothing a library prints can be taken
// for a report.
class Channel {
  public:
    Channel();
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Writes one report line. A report that cannot be written means the
    // embedding program is gone: then onClosed runs.
    void report(std::string_view line);

    // Starts reading commands. onClosed runs once, when standard input ends
    // or either stream fails.
    void listen(std::function<void(const CommandLine&)> onCommand, std::function<void()> onClosed);

  private:
    static void lineRead(GObject* source, GAsyncResult* result, gpointer self);
    void readNext();
    void close();

    int out_ = -1;
    GDataInputStream* lines_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    std::function<void(const CommandLine&)> onCommand_;
    std::function<void()> onClosed_;
    bool closed_ = false;
};

} // namespace halden::webview
