/*
 * Builds the texts shown in place of the panel, joining a fixed cause and remedy to the paths,
 * reason and address handed in. The install hint and the browser line are shared, so their wording
 * stays the same wherever they appear.
 */
#include "PanelProblem.h"

namespace halden::panelProblem {

namespace {

constexpr char kInstall[] = "The helper needs GTK 3 and WebKitGTK 4.1: sudo apt install libgtk-3-0 libwebkit2gtk-4.1-0";

juce::String inBrowser(const juce::String& url) {
    return "The same panel opens in a browser on this computer:\n" + url;
}

} // namespace

juce::String helperMissing(const juce::Array<juce::File>& places, const juce::String& url) {
    juce::String text =
        "The panel cannot be shown: its view helper, korvo-webview, is missing.\n\nKorvo looked for it at:\n";
    // Places are listed in the order given, one indented line for each; an empty list leaves the
    // heading with nothing under it.
    for (const auto& place : places)
        text << "  " << place.getFullPathName() << "\n";
    text << "\nInstall Korvo again: the helper comes with it. " << kInstall << "\n\n" << inBrowser(url);
    return text;
}

juce::String helperFailed(const juce::File& helper, const juce::String& url) {
    return "The panel cannot be shown: its view helper did not start.\n\nThe helper: " + helper.getFullPathName() +
           "\n\n" + kInstall + "\nIt also needs a display (X11).\n\n" + inBrowser(url);
}

juce::String pageFailed(const juce::String& reason, const juce::String& url) {
    return "The panel page did not load: " + reason + "\n\nThe address: " + url +
           "\n\nClose the panel and open it again to try once more.";
}

juce::String panelStopped(const juce::String& url) {
    // Starting from a juce::String makes the + join text, as C++ cannot add two bare literals. The
    // number of restarts is fixed in the wording, so it has to follow any change of that limit.
    return juce::String("The panel stopped: its web content ended again after three restarts.\n\n") +
           "Close the panel and open it again to start it afresh.\n\n" + inBrowser(url);
}

} // namespace halden::panelProblem
