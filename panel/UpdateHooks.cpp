#include "UpdateHooks.h"

namespace halden {

void connectUpdateChecker(PanelHostHooks& hooks, KorvoProcessor& processor) {
    hooks.openUpdateLink = [&processor] {
        if (auto* checker = processor.updateChecker())
            checker->openDownloadLink();
    };
    hooks.updateNotice = [&processor]() -> std::optional<std::pair<int, juce::String>> {
        auto* checker = processor.updateChecker();
        if (checker == nullptr)
            return std::nullopt;
        // The count first: a change between the two reads then shows again
        // at the next tick instead of being lost.
        const int count = checker->changeCount();
        return std::pair{count, checker->latest().first};
    };
}

} // namespace halden
