/*
 * Hands a link to the desktop's browser. On Linux it spawns the opener straight from an argument
 * vector and leaves collecting its exit status to a detached thread, so the caller does not wait
 * for the opener to finish; elsewhere the framework's URL launcher does the whole job.
 */
#include "LinkOpener.h"

#if JUCE_LINUX
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#endif

namespace halden::update {

#if JUCE_LINUX

bool launchDetached(const juce::String& program, const juce::String& argument) {
    // These own the UTF-8 text that argv points into, so they must outlive the spawn call.
    const juce::String programText = program, argumentText = argument;
    char* const argv[] = {const_cast<char*>(programText.toRawUTF8()), const_cast<char*>(argumentText.toRawUTF8()),
                          nullptr};

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    // Its own session: a terminal's interrupt meant for this program does not
    // reach the browser it starts.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    pid_t child = 0;
    // Returns the error number itself rather than setting errno, and searches PATH for a name
    // without a slash.
    const int failure = posix_spawnp(&child, argv[0], &files, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failure != 0)
        return false;

    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void openInDesktopBrowser(const juce::String& link) { launchDetached("xdg-open", link); }

#else

void openInDesktopBrowser(const juce::String& link) { juce::URL(link).launchInDefaultBrowser(); }

#endif

} // namespace halden::update
