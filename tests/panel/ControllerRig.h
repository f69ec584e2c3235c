/*
 * Connects a panel controller to a processor the test supplies, with settings and files in a
 * temporary folder, and keeps the tick payloads by page id in the order they were sent.
 */
#pragma once

#include "FileTestSupport.h"
#include "PanelController.h"

#include <map>
#include <vector>

namespace halden::test {

// A controller whose events are kept, not sent; its pages are numbers.
struct ControllerRig {
    explicit ControllerRig(KorvoProcessor& processor, bool standalone = false)
        : settingsFile(folder.file("UI.settings")),
          controller(
              processor, {},
              [this](PanelController::PageId page, const juce::String& name, const juce::var& payload, bool) {
                  if (name == "tick")
                      ticks[page].push_back(payload);
                  return true;
              },
              options(standalone)) {}

    PanelController::Options options(bool standalone) {
        PanelController::Options o;
        o.settings = PanelSettings(standalone, settingsFile);
        o.folder = RememberedFolder(folder.file("Files.settings"), folder.folder());
        o.documents = folder.folder();
        return o;
    }

    juce::var call(const juce::String& name, const juce::Array<juce::var>& args = {}) {
        juce::var result;
        // The answer reaches the caller only if the completion runs before this call returns;
        // otherwise the result stays void.
        controller.call(1, name, args, [&](const juce::var& r) { result = r; });
        return result;
    }

    // Members are built in this order: the folder must exist before settingsFile is taken from it,
    // and ticks before the controller whose event callback fills it.
    TemporaryFolder folder;
    juce::File settingsFile;
    std::map<PanelController::PageId, std::vector<juce::var>> ticks;
    PanelController controller;
};

} // namespace halden::test
