#pragma once

#include "Pattern.h"
#include "Sequencer.h"
#include "Song.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace korvo {

// The loop length in beats of each pattern of a bank.
std::array<double, kPatterns> loopBeatsOf(const std::array<PatternLanes, kPatterns>& bank);

// Chooses which pattern of the bank plays, on the audio thread: a pattern
// asked for is taken at the end of the playing pattern's loop (or at once,
// or when the transport is stopped); in song mode the song's entries take
// turns, each for its repeats, and when the host drives the transport its
// position picks the entry. Puts the chosen lanes into the pattern the
// sequencer plays. Audio thread only, except for the atomics the panel reads.
class PatternPlayer final : public Sequencer::PatternChanges {
  public:
    explicit PatternPlayer(Pattern& playing) : target_(playing) {}

    // Once per block, after bank, settings and the shared part of the
    // pattern were refreshed (changed: a mask of the patterns copied this
    // block) and before the sequencer's beginBlock.
    void beginBlock(const std::array<PatternLanes, kPatterns>& bank, uint32_t changed, const BankSettings& settings,
                    const Sequencer::HostPosition& host, Sequencer& sequencer);

    // A MIDI note asked for pattern n; taken as a request from the panel is.
    void choose(int n);

    void transportStarted() override;
    AtLoopEnd loopEnded() override;

    // What the panel reads: the playing pattern, the one waiting to take
    // over (-1 for none), the song entry playing (-1 outside song play) and
    // how often a song that does not loop reached its end.
    int playing() const { return playingFlag_.load(std::memory_order_relaxed); }
    int queued() const { return queuedFlag_.load(std::memory_order_relaxed); }
    int entry() const { return entryFlag_.load(std::memory_order_relaxed); }
    uint32_t songEnds() const { return songEnds_.load(std::memory_order_relaxed); }

  private:
    void put(int n);
    void setQueued(int n);
    void setPlace(std::optional<SongPlace> place);
    bool songPlays() const { return settings_.song.on && settings_.song.count > 0; }

    Pattern& target_;
    const std::array<PatternLanes, kPatterns>* bank_ = nullptr;
    BankSettings settings_;
    int playing_ = 0;
    int queued_ = -1;
    uint32_t requestsSeen_ = 0;
    std::optional<SongPlace> place_;

    std::atomic<int32_t> playingFlag_{0};
    std::atomic<int32_t> queuedFlag_{-1};
    std::atomic<int32_t> entryFlag_{-1};
    std::atomic<uint32_t> songEnds_{0};
};

} // namespace korvo
