// Compiled into the plug-in binaries alone: what happens as the host loads
// the plug-in library, before the framework starts its message thread.
#include "HostDisplay.h"

namespace {

const bool displayChecked = [] {
    halden::hostDisplay::holdOffWithoutDisplay();
    return true;
}();

} // namespace
