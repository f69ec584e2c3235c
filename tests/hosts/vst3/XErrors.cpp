// The window host's X error handler: errors are never fatal. (The framework
// asks for window manager properties that a bare X server has no atoms for.)
#include <X11/Xlib.h>

namespace {

int ignoreXError(Display*, XErrorEvent*) { return 0; }

} // namespace

void ignoreXErrors() { XSetErrorHandler(ignoreXError); }
