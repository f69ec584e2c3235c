/*
 * Wraps a JACK client that reads and moves the server's transport. open() registers the shutdown
 * callback and activates the client; from then on position(), start() and stop() work until
 * close() or a server shutdown. The shutdown only sets a flag, and the handle stays allocated
 * until close().
 */
#include "JackTransport.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <cmath>
#include <limits>

namespace halden {

// Bars and beats count from 1, and earlier bars are taken to have the same metre. In 6/8, bar 3,
// beat 2, tick 960 of 1920 is 12 + 1 + 0.5 = 13.5 eighths, or 6.75 quarters.
double quartersFromBarsAndBeats(int bar, int beat, int tick, double ticksPerBeat, float beatsPerBar, float beatType) {
    const double beats =
        (bar - 1) * static_cast<double>(beatsPerBar) + (beat - 1) + (ticksPerBeat > 0.0 ? tick / ticksPerBeat : 0.0);
    return beats * 4.0 / static_cast<double>(beatType);
}

JackTransport::~JackTransport() { close(); }

bool JackTransport::open(const std::string& serverName) {
    close();
    // The server name argument is read only when JackServerName is set, so the flag and the call
    // below must agree.
    const auto options = static_cast<jack_options_t>(JackNoStartServer | (serverName.empty() ? 0 : JackServerName));
    jack_status_t status{};
    client_ = serverName.empty() ? jack_client_open("Korvo transport", options, &status)
                                 : jack_client_open("Korvo transport", options, &status, serverName.c_str());
    if (client_ == nullptr)
        return false;
    // Cleared before the callback is registered, so a shutdown reported from then on is not
    // overwritten.
    shutDown_.store(false);
    jack_on_shutdown(client_, &JackTransport::onShutdown, this);
    if (jack_activate(client_) != 0) {
        close();
        return false;
    }
    return true;
}

void JackTransport::close() {
    if (client_ == nullptr)
        return;
    if (!shutDown_.load())
        jack_deactivate(client_);
    // Needed even after a server shutdown, to free the client.
    jack_client_close(client_);
    client_ = nullptr;
}

void JackTransport::onShutdown(void* self) { static_cast<JackTransport*>(self)->shutDown_.store(true); }

std::optional<ExternalTransport::Position> JackTransport::position() {
    if (!isOpen())
        return std::nullopt;
    jack_position_t where{};
    const auto state = jack_transport_query(client_, &where);
    Position p;
    p.playing = state == JackTransportRolling;
    p.seconds = where.frame_rate > 0 ? static_cast<double>(where.frame) / where.frame_rate : 0.0;
    // NaN marks a position without bars and beats; seconds still holds, for example 96000 frames
    // at 48000 as 2.0.
    p.ppq = std::numeric_limits<double>::quiet_NaN();
    if ((where.valid & JackPositionBBT) != 0 && where.beats_per_bar > 0.0f && where.beat_type > 0.0f &&
        where.bar >= 1 && where.beat >= 1) {
        if (std::isfinite(where.beats_per_minute) && where.beats_per_minute > 0.0)
            p.tempo = where.beats_per_minute;
        p.ppq = quartersFromBarsAndBeats(where.bar, where.beat, where.tick, where.ticks_per_beat, where.beats_per_bar,
                                         where.beat_type);
    }
    return p;
}

bool JackTransport::start() {
    if (!isOpen())
        return false;
    // True means the request was sent; position() shows when the transport really rolls.
    jack_transport_start(client_);
    return true;
}

bool JackTransport::stop() {
    if (!isOpen())
        return false;
    jack_transport_stop(client_);
    return true;
}

} // namespace halden
