#pragma once

#include "ExternalTransport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace ableton {
class Link;
}

namespace halden {

// A Link session on the local network: its tempo, its beat timeline in
// phase with a quantum of one 4/4 bar and, when start/stop sync is on, its
// playing state. position() is safe on the audio thread; everything else
// belongs to the message thread.
class LinkTransport final : public ExternalTransport {
  public:
    using Clock = std::function<std::chrono::microseconds()>;

    // The time of the block being computed from clock (Link's own when
    // empty: the time the block is asked for); the first tempo is Korvo's
    // until a peer brings one.
    explicit LinkTransport(double tempo, Clock clock = {});
    ~LinkTransport() override;
    LinkTransport(const LinkTransport&) = delete;
    LinkTransport& operator=(const LinkTransport&) = delete;

    static constexpr double kQuantum = 4.0;

    // Joins or leaves the session.
    void enable(bool on);
    bool enabled() const;
    void setStartStopSync(bool on);
    bool startStopSync() const;
    // How long after a block is computed it is heard.
    void setOutputLatency(std::chrono::microseconds latency) { latency_.store(latency.count()); }

    std::optional<Position> position() override;
    bool start() override;
    bool stop() override;
    void setTempo(double bpm) override;
    const char* name() const override { return "link"; }
    int peers() const override;

  private:
    std::chrono::microseconds blockTime() const;

    std::unique_ptr<ableton::Link> link_;
    Clock clock_;
    std::atomic<int64_t> latency_{0};
    // The session's own flag may not be read on the audio thread.
    std::atomic<bool> startStopSync_{false};
};

} // namespace halden
