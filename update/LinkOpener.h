#pragma once

#include <juce_core/juce_core.h>

namespace halden::update {

#if JUCE_LINUX
// Starts program with one argument, as its own process in its own session,
// without a shell between: the argument reaches it as it is, whatever
// characters it holds. The child is waited for on a thread of its own, so
// it leaves nothing behind. False when it could not be started.
bool launchDetached(const juce::String& program, const juce::String& argument);
#endif

// Opens a web link in the user's browser: through the desktop's opener on
// Linux ("xdg-open", started directly rather than through a shell command
// line, so that "$(...)" or "`...`" in a link stay text), the framework's
// call elsewhere.
void openInDesktopBrowser(const juce::String& link);

} // namespace halden::update
