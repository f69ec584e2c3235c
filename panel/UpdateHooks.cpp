#include "UpdateHooks.h"

namespace halden {

void connectUpdateChecker(PanelHostHooks& hooks, std::shared_ptr<UpdateChecker> checker) {
    if (checker == nullptr)
        return;
    hooks.openUpdateLink = [checker] { checker->openDownloadLink(); };
    hooks.updateNotice = [checker]() -> std::optional<std::pair<int, juce::String>> {
        // The count first: a change between the two reads then shows again
        // at the next tick instead of being lost.
        const int count = checker->changeCount();
        return std::pair{count, checker->latest().first};
    };
}

} // namespace halden
