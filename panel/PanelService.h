#pragma once

#include "PanelController.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <set>

namespace halden {

class PanelServer;

// The panel served to pages over the loopback server: the controller, the
// server, and the messages between them. Each page is one WebSocket; its
// calls are run on the message thread and answered exactly once, however
// late, unless the page has gone. Construct and destroy on the message
// thread.
class PanelService {
  public:
    PanelService(KorvoProcessor& processor, PanelHostHooks hooks, PanelController::Options options);
    ~PanelService();

    // Starts the server; false when it could not listen.
    bool start();
    // The page's address: the document with its token and the panel
    // settings as "ui=".
    juce::String pageUrl() const;
    // Every page loads its document again ("reload" event).
    void reloadPages();

    PanelController& controller() { return *controller_; }

  private:
    struct Link;

    void handleMessage(std::uint64_t page, const std::string& text);
    bool sendEvent(std::uint64_t page, const juce::String& name, const juce::var& payload, bool mustDeliver);

    std::shared_ptr<PanelServer> server_;
    std::shared_ptr<Link> link_;
    std::set<std::uint64_t> pages_;
    std::unique_ptr<PanelController> controller_;

    JUCE_DECLARE_NON_COPYABLE(PanelService)
};

} // namespace halden
