/*
 * Holds one program-wide set of actions; each install replaces the whole set, and readers get a
 * reference to it.
 */
#include "StandaloneActions.h"

namespace halden {

namespace {
StandaloneActions& installed() {
    static StandaloneActions actions;
    return actions;
}
} // namespace

void installStandaloneActions(StandaloneActions actions) { installed() = std::move(actions); }
const StandaloneActions& standaloneActions() { return installed(); }

} // namespace halden
