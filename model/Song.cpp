/*
 * Treats a song as a line of beats on which entries lie end to end, each as long as its repeats
 * times its pattern's loop. One function finds the place of any beat from scratch; another steps
 * on from a known place by one loop, carrying the start beat forward. Nothing is kept between
 * calls. Pattern numbers index the loop lengths unchecked, so a song must be clamped before its
 * places are asked for.
 */
#include "Song.h"

#include <algorithm>
#include <cmath>

namespace korvo {

void clampSong(Song& song) {
    song.count = std::clamp(song.count, 0, kMaxSongEntries);
    for (int i = 0; i < kMaxSongEntries; ++i) {
        auto& e = song.entries[static_cast<size_t>(i)];
        if (i >= song.count) {
            // Song equality compares the whole array, so leftovers past count would make equal
            // songs differ.
            e = SongEntry{};
            continue;
        }
        e.pattern = static_cast<uint8_t>(std::min<int>(e.pattern, kPatterns - 1));
        e.repeats = static_cast<uint8_t>(std::clamp<int>(e.repeats, 1, kMaxEntryRepeats));
    }
}

namespace {

double entryBeats(const Song& song, const std::array<double, kPatterns>& loopBeats, int entry) {
    const auto& e = song.entries[static_cast<size_t>(entry)];
    return e.repeats * loopBeats[e.pattern];
}

} // namespace

double songBeats(const Song& song, const std::array<double, kPatterns>& loopBeats) {
    double total = 0.0;
    for (int i = 0; i < std::clamp(song.count, 0, kMaxSongEntries); ++i)
        total += entryBeats(song, loopBeats, i);
    return total;
}

std::optional<SongPlace> songPlaceAt(const Song& song, const std::array<double, kPatterns>& loopBeats, double beat) {
    if (song.count <= 0 || !std::isfinite(beat) || beat < 0.0)
        return std::nullopt;
    const double total = songBeats(song, loopBeats);
    // Negated so that a NaN total is refused too; the division below needs a positive one.
    if (!(total > 0.0))
        return std::nullopt;
    // A beat a hair before an entry's end belongs to the next: the host's
    // position is rounded from samples.
    constexpr double kTolerance = 1e-9;
    double start = 0.0;
    if (beat + kTolerance >= total) {
        if (!song.loop)
            return std::nullopt;
        // Moves the layout to the pass that holds the beat: with a total of 16, beat 37 gives
        // floor(2.31) * 16 = 32.
        start = std::floor((beat + kTolerance) / total) * total;
    }
    for (int i = 0; i < song.count; ++i) {
        const double length = entryBeats(song, loopBeats, i);
        if (beat + kTolerance < start + length) {
            const double loop = loopBeats[song.entries[static_cast<size_t>(i)].pattern];
            const int repeats = song.entries[static_cast<size_t>(i)].repeats;
            const int within =
                std::clamp(static_cast<int>(std::floor((beat + kTolerance - start) / loop)), 0, repeats - 1);
            return SongPlace{i, within, start};
        }
        start += length;
    }
    return std::nullopt;
}

std::optional<SongPlace> nextSongPlace(const Song& song, const std::array<double, kPatterns>& loopBeats,
                                       const SongPlace& place) {
    if (song.count <= 0)
        return std::nullopt;
    const int entry = std::clamp(place.entry, 0, song.count - 1);
    if (place.loop + 1 < song.entries[static_cast<size_t>(entry)].repeats)
        return SongPlace{entry, place.loop + 1, place.startBeat};
    const double next = place.startBeat + entryBeats(song, loopBeats, entry);
    if (entry + 1 < song.count)
        return SongPlace{entry + 1, 0, next};
    if (!song.loop)
        return std::nullopt;
    // The start beat keeps growing over the wrap, as songPlaceAt counts it in later passes.
    return SongPlace{0, 0, next};
}

} // namespace korvo
