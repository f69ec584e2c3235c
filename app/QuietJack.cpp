/*
 * Replaces the JACK library's error and info callbacks with one that discards messages.
 */
#include "QuietJack.h"

#include <jack/jack.h>

namespace halden {

namespace {

extern "C" void ignoreJackMessage(const char*) {}

} // namespace

void silenceJackMessages() {
    jack_set_error_function(ignoreJackMessage);
    jack_set_info_function(ignoreJackMessage);
}

} // namespace halden
