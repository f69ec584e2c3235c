/*
 * Copies the lanes of one bank pattern into the pattern being played, either in beginBlock, when
 * the sequencer reports that its own transport started, or when it reports a loop end. beginBlock
 * keeps a pointer to the caller's bank that the two callbacks read later, so the bank has to
 * outlive them. Each switch of lanes goes through put, and the small setters keep the queue, the
 * song place and the panel's flags in step.
 */
#include "PatternPlayer.h"

#include <cmath>

namespace korvo {

void PatternPlayer::beginBlock(const std::array<PatternLanes, kPatterns>& bank, uint32_t changed,
                               const BankSettings& settings, const Sequencer::HostPosition& host,
                               Sequencer& sequencer) {
    bank_ = &bank;
    settings_ = settings;
    // The counter, not the requested number, tells a new request from an old one, so asking for
    // the same pattern again still counts.
    if (settings.requests != requestsSeen_) {
        requestsSeen_ = settings.requests;
        choose(settings.requested);
    }
    const bool running = Sequencer::runs(target_, host);
    if (!settings_.song.on)
        setPlace(std::nullopt);
    if (songPlays()) {
        setQueued(-1);
        if (host.present && running && std::isfinite(host.ppq)) {
            const auto place = songPlaceAt(settings_.song, loopBeatsOf(*bank_), host.ppq);
            // A position without a place halts the sequencer; the next position that has one lifts
            // the halt.
            sequencer.setHalted(!place);
            if (!place) {
                setPlace(std::nullopt);
            } else if (!place_ || place_->entry != place->entry ||
                       std::abs(place_->startBeat - place->startBeat) > 1e-9) {
                put(settings_.song.entries[static_cast<size_t>(place->entry)].pattern);
                sequencer.setLaneOrigin(place->startBeat);
                setPlace(place);
            }
        }
    } else {
        if (host.present)
            sequencer.setHalted(false);
        if (queued_ >= 0 && (settings_.atOnce || !running)) {
            put(queued_);
            setQueued(-1);
        }
    }
    // An edit to the playing pattern is heard only after a fresh copy. For playing_ 3 this tests
    // bit 3 of the mask, value 8.
    if ((changed >> playing_) & 1u)
        put(playing_);
}

void PatternPlayer::choose(int n) {
    if (n < 0 || n >= kPatterns || settings_.song.on)
        return;
    // Asking for the pattern that already plays withdraws whatever was waiting.
    setQueued(n == playing_ ? -1 : n);
}

void PatternPlayer::transportStarted() {
    if (bank_ == nullptr)
        return;
    if (songPlays()) {
        setPlace(SongPlace{});
        put(settings_.song.entries[0].pattern);
    } else if (queued_ >= 0) {
        put(queued_);
        setQueued(-1);
    }
}

Sequencer::PatternChanges::AtLoopEnd PatternPlayer::loopEnded() {
    if (bank_ == nullptr)
        return AtLoopEnd::carryOn;
    if (songPlays()) {
        const auto next =
            place_ ? nextSongPlace(settings_.song, loopBeatsOf(*bank_), *place_) : std::optional{SongPlace{}};
        if (!next) {
            setPlace(std::nullopt);
            songEnds_.fetch_add(1, std::memory_order_relaxed);
            return AtLoopEnd::halt;
        }
        // A repeat of the same entry keeps the lanes running; only another entry copies lanes and
        // starts them at step 0.
        const bool newEntry = !place_ || place_->entry != next->entry;
        setPlace(next);
        if (!newEntry)
            return AtLoopEnd::carryOn;
        put(settings_.song.entries[static_cast<size_t>(next->entry)].pattern);
        return AtLoopEnd::startLanes;
    }
    if (queued_ < 0)
        return AtLoopEnd::carryOn;
    put(queued_);
    setQueued(-1);
    return AtLoopEnd::startLanes;
}

// Needs bank_ set and n from 0 to kPatterns - 1. Replaces the lanes only, so tempo and mutes stay.
void PatternPlayer::put(int n) {
    target_.lanes() = (*bank_)[static_cast<size_t>(n)];
    playing_ = n;
    playingFlag_.store(n, std::memory_order_relaxed);
}

void PatternPlayer::setQueued(int n) {
    queued_ = n;
    queuedFlag_.store(n, std::memory_order_relaxed);
}

void PatternPlayer::setPlace(std::optional<SongPlace> place) {
    place_ = place;
    entryFlag_.store(place ? place->entry : -1, std::memory_order_relaxed);
}

std::array<double, kPatterns> loopBeatsOf(const std::array<PatternLanes, kPatterns>& bank) {
    std::array<double, kPatterns> lengths{};
    for (size_t n = 0; n < kPatterns; ++n)
        lengths[n] = loopBeats(bank[n]);
    return lengths;
}

} // namespace korvo
