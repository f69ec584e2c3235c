#pragma once

#include "ExternalTransport.h"

#include <atomic>
#include <string>

using jack_client_t = struct _jack_client;

namespace halden {

// The JACK server's transport, through a client of its own with no ports:
// its state, frame and (when a timebase master keeps them) bars, beats and
// tempo. Opened and closed on the message thread; position() is safe on the
// audio thread.
class JackTransport final : public ExternalTransport {
  public:
    JackTransport() = default;
    ~JackTransport() override;
    JackTransport(const JackTransport&) = delete;
    JackTransport& operator=(const JackTransport&) = delete;

    // Joins the server of that name ("" for the default one) without
    // starting one; false when there is none.
    bool open(const std::string& serverName = {});
    void close();
    bool isOpen() const { return client_ != nullptr && !shutDown_.load(); }

    std::optional<Position> position() override;
    bool start() override;
    bool stop() override;
    const char* name() const override { return "jack"; }

  private:
    static void onShutdown(void* self);

    jack_client_t* client_ = nullptr;
    std::atomic<bool> shutDown_{false};
};

// The quarter notes from the transport's zero that bars, beats and ticks
// stand for, in a metre of beatsPerBar beats of 1/beatType notes.
double quartersFromBarsAndBeats(int bar, int beat, int tick, double ticksPerBeat, float beatsPerBar, float beatType);

} // namespace halden
