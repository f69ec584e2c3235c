#pragma once

#include "PanelController.h"

namespace halden {

// Fills the panel's two update hooks from the processor's update checker:
// the notice for the state and the ticks, and "update", which opens the
// download link. A processor without a checker leaves them showing nothing
// and doing nothing.
void connectUpdateChecker(PanelHostHooks& hooks, KorvoProcessor& processor);

} // namespace halden
