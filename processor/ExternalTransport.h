#pragma once

#include <optional>

namespace halden {

// A transport outside the program that the standalone follows as a plug-in
// follows its host: its position is asked on the audio thread, once a
// block, and it is started and stopped from the message thread.
class ExternalTransport {
  public:
    struct Position {
        // Nothing when the transport leaves starting and stopping to Korvo.
        std::optional<bool> playing;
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
    // Message thread: Korvo's tempo changed; a transport that shares its
    // tempo takes it.
    virtual void setTempo(double bpm) { (void)bpm; }

    // What the panel says drives the tempo ("jack", "link").
    virtual const char* name() const = 0;
    // Others in time with this transport; -1 where that is not known.
    virtual int peers() const { return -1; }
};

} // namespace halden
