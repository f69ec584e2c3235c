// The framework's X11 classes are declared only with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "HostDisplay.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace halden::hostDisplay {

namespace {

constexpr char kNoDisplay[] = "none";

// Instances may be made and ended on more than one of the host's threads.
std::mutex instancesLock;
bool heldOff = false;
int instances = 0;
::Display* survivingDisplay = nullptr;
int survivingConnection = -1;
XIOErrorHandler previousHandler = nullptr;

bool displayUnset() {
    const char* display = std::getenv("DISPLAY");
    return display == nullptr || display[0] == '\0';
}

bool displayHeldOff() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && std::strcmp(display, kNoDisplay) == 0;
}

// Xlib's handler of a broken connection, for the whole process: the
// framework's connection is let go; any other goes to the handler there was
// before (by default, it ends the process).
int connectionBroken(::Display* display) {
    if (display == survivingDisplay)
        return 0;
    return previousHandler != nullptr ? previousHandler(display) : 0;
}

// Called by Xlib instead of exit() once the framework's connection has
// broken: the message loop stops watching it. Xlib keeps the broken
// display locked, and the framework would wait for that lock for ever as it
// closes the display when the last instance goes: one share of the
// framework is kept for the rest of the process, so that it never does.
void connectionLost(::Display*, void*) {
    if (survivingConnection >= 0)
        juce::LinuxEventLoop::unregisterFdCallback(survivingConnection);
    survivingConnection = -1;
    // Made in place and never destroyed.
    alignas(juce::ScopedJuceInitialiser_GUI) static unsigned char share[sizeof(juce::ScopedJuceInitialiser_GUI)];
    static const auto* kept = new (share) juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(kept);
}

// Keeps the framework's connection, if it made one, from ending the process.
void surviveServerEnd() {
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || display == survivingDisplay)
        return;
    using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
    using SetExitHandler = void (*)(::Display*, XIOErrorExitHandler, void*);
    static juce::DynamicLibrary xlib("libX11.so.6");
    auto* setHandler = reinterpret_cast<SetHandler>(xlib.getFunction("XSetIOErrorHandler"));
    auto* setExitHandler = reinterpret_cast<SetExitHandler>(xlib.getFunction("XSetIOErrorExitHandler"));
    if (setHandler == nullptr || setExitHandler == nullptr)
        return;
    survivingDisplay = display;
    survivingConnection = ConnectionNumber(display);
    setExitHandler(display, connectionLost, nullptr);
    if (const auto previous = setHandler(connectionBroken); previous != connectionBroken)
        previousHandler = previous;
}

} // namespace

void holdOffWithoutDisplay() {
    if (!displayUnset())
        return;
    ::setenv("DISPLAY", kNoDisplay, 1);
    heldOff = true;
}

void attach() {
    const std::lock_guard lock(instancesLock);
    if (instances++ == 0 && heldOff && displayHeldOff())
        ::unsetenv("DISPLAY");
    surviveServerEnd();
}

void detach() {
    const std::lock_guard lock(instancesLock);
    if (--instances == 0 && heldOff && displayUnset())
        ::setenv("DISPLAY", kNoDisplay, 1);
}

} // namespace halden::hostDisplay
