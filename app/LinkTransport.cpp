/*
 * Connects the sequencer to a Link session. Each reading or change works on a captured snapshot of
 * the session: position() takes the audio thread's kind, while start(), stop() and setTempo() take
 * the application's kind and commit it back. Nothing is reported or changed while Link is
 * disabled.
 */
#include "LinkTransport.h"

#include <ableton/Link.hpp>

namespace halden {

LinkTransport::LinkTransport(double tempo, Clock clock)
    : link_(std::make_unique<ableton::Link>(tempo)), clock_(std::move(clock)) {
    setStartStopSync(true);
}

LinkTransport::~LinkTransport() { link_->enable(false); }

void LinkTransport::enable(bool on) { link_->enable(on); }
bool LinkTransport::enabled() const { return link_->isEnabled(); }
// Sets both copies of the flag, which must stay equal: the atomic one serves position(), the other
// drives Link.
void LinkTransport::setStartStopSync(bool on) {
    startStopSync_.store(on);
    link_->enableStartStopSync(on);
}
bool LinkTransport::startStopSync() const { return startStopSync_.load(); }
int LinkTransport::peers() const { return static_cast<int>(link_->numPeers()); }

std::chrono::microseconds LinkTransport::blockTime() const { return clock_ ? clock_() : link_->clock().micros(); }

std::optional<ExternalTransport::Position> LinkTransport::position() {
    if (!link_->isEnabled())
        return std::nullopt;
    // The beat is wanted for when the block is heard. A latency of 10000 microseconds at 120 BPM
    // moves it 0.02 beats ahead.
    const auto heard = blockTime() + std::chrono::microseconds(latency_.load());
    const auto state = link_->captureAudioSessionState();
    Position p;
    p.tempo = state.tempo();
    // Can be negative after a start among peers: 1.5 beats into a bar, beat 0 lies 2.5 beats
    // ahead, so this reads -2.5.
    p.ppq = state.beatAtTime(heard, kQuantum);
    if (startStopSync_.load())
        p.playing = state.isPlaying();
    return p;
}

bool LinkTransport::start() {
    if (!link_->isEnabled() || !startStopSync_.load())
        return false;
    auto state = link_->captureAppSessionState();
    // Beat 0 of a bar where the session's bar begins: at once when alone,
    // at the next bar in phase with the others otherwise.
    state.setIsPlayingAndRequestBeatAtTime(true, link_->clock().micros(), 0.0, kQuantum);
    link_->commitAppSessionState(state);
    return true;
}

bool LinkTransport::stop() {
    if (!link_->isEnabled() || !startStopSync_.load())
        return false;
    // The snapshot is a copy, so the change reaches the session only through the commit.
    auto state = link_->captureAppSessionState();
    state.setIsPlaying(false, link_->clock().micros());
    link_->commitAppSessionState(state);
    return true;
}

void LinkTransport::setTempo(double bpm) {
    if (!link_->isEnabled())
        return;
    auto state = link_->captureAppSessionState();
    state.setTempo(bpm, link_->clock().micros());
    link_->commitAppSessionState(state);
}

} // namespace halden
