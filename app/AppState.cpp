#include "AppState.h"

#include "PanelSettings.h"
#include "StoredSettings.h"

namespace halden {

void saveAppState(juce::StandalonePluginHolder* holder, bool startLast) {
    if (holder == nullptr || holder->settings == nullptr)
        return;
    if (holder->processor != nullptr)
        if (auto* editor = holder->processor->getActiveEditor()) {
            const PanelSettings panelSettings(true);
            auto settings = panelSettings.load();
            settings.getDynamicObject()->setProperty("winW", editor->getWidth());
            settings.getDynamicObject()->setProperty("winH", editor->getHeight());
            panelSettings.save(settings);
        }
    if (startLast)
        holder->savePluginState();
    else
        holder->settings->removeValue("filterState");
    // Each change is written as it is made; a write that failed is tried again.
    if (auto* file = dynamic_cast<StoredSettings*>(holder->settings.get()))
        file->saveIfNeeded();
}

} // namespace halden
