#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// What the editor's window says when the panel cannot show: what failed,
// where Korvo looked for its view helper, what to install, and the address
// that opens the same panel in a browser on this computer.
namespace panelProblem {

// No helper at any of the places Korvo looks.
juce::String helperMissing(const juce::Array<juce::File>& places, const juce::String& url);
// The helper is there but did not start, or ended before it showed a window.
juce::String helperFailed(const juce::File& helper, const juce::String& url);
// The helper reported that the page did not load, with its reason.
juce::String pageFailed(const juce::String& reason, const juce::String& url);
// The panel's web content kept ending and the editor stopped restarting it.
juce::String panelStopped(const juce::String& url);

} // namespace panelProblem
} // namespace halden
