#pragma once

#include <optional>

namespace halden {

// A transport outside the program that the standalone follows as a plug-in
// follows its host: its position is asked on the audio thread, once a
// block, and it is started and stopped from the message thread.
class ExternalTransport {
  public:
    struct Position {
        bool playing = false;
        double tempo = 0.0;   // 0 when the transport keeps no tempo
        double ppq = 0.0;     // NaN when it keeps no bars and beats
        double seconds = 0.0; // from the transport's zero
    };

    virtual ~ExternalTransport() = default;

    // Audio thread, without allocating, locking or waiting: nothing while
    // the transport is not there (no server, or it went away).
    virtual std::optional<Position> position() = 0;
    // Message thread; false when the transport is not there.
    virtual bool start() = 0;
    virtual bool stop() = 0;
};

} // namespace halden
