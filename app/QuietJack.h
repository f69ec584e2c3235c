#pragma once

namespace halden {

// The JACK client library reports a missing server on the standard error
// stream, several lines for every device scan. No server is the common case
// on a desktop without one, so its messages are left unsaid.
void silenceJackMessages();

} // namespace halden
