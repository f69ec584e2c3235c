#pragma once

#include "PanelController.h"
#include "UpdateChecker.h"

#include <memory>

namespace halden {

// Fills the panel's two update hooks from an update checker: the notice for
// the state and the ticks, and "update", which opens the download link.
// Without a checker they show nothing and do nothing.
void connectUpdateChecker(PanelHostHooks& hooks, std::shared_ptr<UpdateChecker> checker);

} // namespace halden
