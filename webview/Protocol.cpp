/*
 * Carries whole lines between the helper's standard streams and its callbacks. The constructor
 * moves the streams aside, and report() then writes synchronously. listen() starts a chain on the
 * main loop in which lineRead() handles one command and then asks for the next line. The end of
 * input and failures in either direction meet in close(), which breaks the chain and tells the
 * owner.
 */
#include "Protocol.h"

#include <gio/gunixinputstream.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace halden::webview {

namespace {

// A private copy of descriptor `fd`, closed on exec, with `fd` itself
// reopened on `replacement`.
int takeOver(int fd, int replacement) {
    // The minimum of 3 keeps the copy off descriptors 0 to 2, even when one of those is closed.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy >= 0 && replacement >= 0)
        dup2(replacement, fd);
    return copy;
}

} // namespace

CommandLine parseCommand(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // The slash is part of the match, so a relative path gives Unknown. Cutting at 5, one short of
    // the prefix's length, keeps it: "drag /tmp/a b" yields "/tmp/a b".
    constexpr std::string_view drag = "drag /";
    if (line.starts_with(drag))
        return {Command::Drag, std::string(line.substr(drag.size() - 1))};
    if (line == "reload")
        return {Command::Reload, {}};
    if (line == "focus 1")
        return {Command::FocusIn, {}};
    if (line == "focus 0")
        return {Command::FocusOut, {}};
    if (line == "quit")
        return {Command::Quit, {}};
    return {};
}

Channel::Channel() {
    out_ = takeOver(STDOUT_FILENO, STDERR_FILENO);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int in = takeOver(STDIN_FILENO, nothing);
    if (nothing >= 0)
        ::close(nothing);
    if (in >= 0) {
        // TRUE makes the stream the owner of `in`, which it closes at its end.
        GInputStream* input = g_unix_input_stream_new(in, TRUE);
        lines_ = g_data_input_stream_new(input);
        g_object_unref(input);
    }
    cancellable_ = g_cancellable_new();
}

Channel::~Channel() {
    // A pending read keeps the stream alive and completes later as cancelled; lineRead() then
    // returns without touching this object.
    g_cancellable_cancel(cancellable_);
    g_clear_object(&lines_);
    g_object_unref(cancellable_);
    if (out_ >= 0)
        ::close(out_);
}

void Channel::report(std::string_view line) {
    if (out_ < 0)
        return;
    std::string text(line);
    text += '\n';
    std::size_t written = 0;
    while (written < text.size()) {
        // A write may take only part of the text, so the next one goes on from `written`.
        const auto n = write(out_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(out_);
            // Cleared before close(), so that a report made from `onClosed_` returns at once and
            // the destructor does not close the same number again.
            out_ = -1;
            close();
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

void Channel::listen(std::function<void(const CommandLine&)> onCommand, std::function<void()> onClosed) {
    onCommand_ = std::move(onCommand);
    onClosed_ = std::move(onClosed);
    // A report that failed before listen() closed the channel with no callback set, so the owner
    // hears of it here.
    if (closed_)
        onClosed_();
    else if (lines_ == nullptr || out_ < 0)
        close();
    else
        readNext();
}

void Channel::readNext() {
    g_data_input_stream_read_line_async(lines_, G_PRIORITY_DEFAULT, cancellable_, lineRead, this);
}

void Channel::lineRead(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    gsize length = 0;
    char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, &error);
    // A cancelled read finishes after the channel is gone.
    if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return;
    }
    auto& channel = *static_cast<Channel*>(self);
    if (line == nullptr) {
        if (error != nullptr)
            g_error_free(error);
        channel.close();
        return;
    }
    const CommandLine command = parseCommand(std::string_view(line, length));
    if (command.command == Command::Unknown)
        std::fprintf(stderr, "korvo-webview: unknown command \"%s\"\n", line);
    g_free(line);
    if (command.command != Command::Unknown && channel.onCommand_)
        channel.onCommand_(command);
    // The command's own report may have failed and closed the channel, which ends the reading.
    if (!channel.closed_)
        channel.readNext();
}

void Channel::close() {
    if (closed_)
        return;
    closed_ = true;
    g_cancellable_cancel(cancellable_);
    if (onClosed_)
        onClosed_();
}

} // namespace halden::webview
