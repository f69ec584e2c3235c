/*
 * Starts the helper with its standard input and output on one end of a socket pair and keeps the
 * other end as the channel. A reader thread cuts what arrives into lines and posts each to the
 * message thread, where the handler runs; commands go out over the same channel from the caller's
 * thread. Teardown shuts the channel down, reaps the child, stops the reader and only then closes
 * the descriptor.
 */
#include "WebViewProcess.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace halden {

struct WebViewProcess::Impl : juce::Thread {
    Impl() : juce::Thread("Web view helper") {}
    ~Impl() override { finish(); }

    bool spawn(const juce::File& helper, const juce::StringArray& arguments) {
        // One socket carries both directions: a write to a helper that has
        // gone fails with an error instead of a signal that would end us.
        int ends[2];
        // Close-on-exec keeps both ends out of the programs this process starts; the copies made
        // by dup2 below lack the flag, so the helper keeps them as descriptors 0 and 1.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);

        std::vector<std::string> args{helper.getFullPathName().toStdString()};
        for (const auto& a : arguments)
            args.push_back(a.toStdString());
        // These pointers lead into the strings of args, which must not grow or go away until the
        // spawn call has returned.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        const int failed = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
        // Our copy of the helper's end is closed next in either case: while it stayed open, the
        // reader would get no end of stream when the helper exits.
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (failed != 0) {
            pid = -1;
            ::close(ends[0]);
            return false;
        }
        channel = ends[0];
        startThread();
        return true;
    }

    void run() override {
        std::string pending;
        char buffer[512];
        for (;;) {
            const auto n = ::recv(channel, buffer, sizeof(buffer), 0);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means end of stream, from the helper's exit or from the shutdown in finish().
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<size_t>(n));
            // A read may hold several lines or part of one: "loaded\nplu" delivers "loaded" and
            // keeps "plu" until the rest arrives.
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                deliver(juce::String::fromUTF8(pending.data(), static_cast<int>(end)));
                pending.erase(0, end + 1);
            }
        }
        // Set before the last line is posted, so isRunning() is already false when the handler
        // hears it.
        exited = true;
        deliver("helper ended");
    }

    void deliver(const juce::String& line) {
        // The queued call holds only a weak reference, so a line still waiting when the object
        // goes is dropped.
        juce::MessageManager::callAsync([weak = std::weak_ptr<Impl>(self), line] {
            // A copy: the handler may end this process object.
            if (const auto impl = weak.lock())
                if (const auto handler = impl->onLine)
                    handler(line);
        });
    }

    void finish() {
        if (channel >= 0)
            ::shutdown(channel, SHUT_RDWR); // the helper exits when its input closes
        if (pid > 0) {
            // Waits about a second at most, 100 polls of 10 ms. Once the child is reaped, the next
            // waitpid returns -1 rather than 0, which skips the kill.
            for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
                juce::Thread::sleep(10);
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            pid = -1;
        }
        // The shutdown above has woken the reader from recv; closing first could let it read from
        // a reused descriptor number.
        stopThread(1000);
        if (channel >= 0) {
            ::close(channel);
            channel = -1;
        }
    }

    pid_t pid = -1;
    int channel = -1;
    std::atomic<bool> exited{false};
    LineHandler onLine;
    std::weak_ptr<Impl> self;
};

WebViewProcess::WebViewProcess(const juce::File& helper, const juce::StringArray& arguments, LineHandler onLine)
    : impl_(std::make_shared<Impl>()) {
    // Must be set before spawn() starts the reader, which posts its lines through this pointer.
    impl_->self = impl_;
    impl_->onLine = std::move(onLine);
    impl_->spawn(helper, arguments);
}

WebViewProcess::~WebViewProcess() {
    impl_->onLine = nullptr;
    // When the handler itself destroys this object, deliver() still holds the Impl, so the helper
    // is ended here and not left to ~Impl.
    impl_->finish();
}

// Stays true after the helper has exited, because the channel is closed only in finish().
bool WebViewProcess::started() const { return impl_->channel >= 0; }

bool WebViewProcess::isRunning() const { return impl_->pid > 0 && !impl_->exited; }

bool WebViewProcess::send(const juce::String& line) {
    if (impl_->channel < 0)
        return false;
    const auto text = (line + "\n").toStdString();
    return ::send(impl_->channel, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

juce::Array<juce::File> WebViewProcess::helperPlaces() {
    // Beside the binary in the build and inside the plug-in bundles; an
    // installed application keeps it in its prefix's libexec folder.
    const auto binary = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    // For a binary /opt/x/bin/app these are /opt/x/bin/korvo-webview and
    // /opt/x/libexec/korvo/korvo-webview.
    return {binary.getSiblingFile("korvo-webview"),
            binary.getParentDirectory().getSiblingFile("libexec").getChildFile("korvo/korvo-webview")};
}

juce::File WebViewProcess::locateHelper() {
    const auto places = helperPlaces();
    for (const auto& place : places)
        if (place.existsAsFile())
            return place;
    return places.getFirst();
}

} // namespace halden
