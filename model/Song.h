#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace korvo {

inline constexpr int kPatterns = 16;
inline constexpr int kMaxSongEntries = 64;
inline constexpr int kMaxEntryRepeats = 16;

// One entry of a song: a pattern of the bank, played so many loops.
struct SongEntry {
    uint8_t pattern = 0;
    uint8_t repeats = 1;
    bool operator==(const SongEntry&) const = default;
};

// The song: its entries in order, whether song mode chooses what plays, and
// whether it starts again at its end (else it stops there).
struct Song {
    std::array<SongEntry, kMaxSongEntries> entries{};
    int32_t count = 0;
    bool on = false;
    bool loop = true;
    bool operator==(const Song&) const = default;
};

// Brings every entry into range; entries past count are reset.
void clampSong(Song& song);

// A place in a song: the entry, the loop within it (from 0) and the beat its
// loop zero starts on.
struct SongPlace {
    int entry = 0;
    int loop = 0;
    double startBeat = 0.0;
    bool operator==(const SongPlace&) const = default;
};

// The place of a beat counted from the song's start, each entry lasting its
// repeats times its pattern's loop (loopBeats by pattern); nothing for an
// empty song, a negative beat, or a beat past the end of a song that does
// not loop.
std::optional<SongPlace> songPlaceAt(const Song& song, const std::array<double, kPatterns>& loopBeats, double beat);

// The whole song's length in beats.
double songBeats(const Song& song, const std::array<double, kPatterns>& loopBeats);

// The place after one more loop of place's entry; nothing after the last
// loop of a song that does not loop.
std::optional<SongPlace> nextSongPlace(const Song& song, const std::array<double, kPatterns>& loopBeats,
                                       const SongPlace& place);

// The settings of the bank that the audio thread reads beside the pattern:
// which pattern was last asked for (with a count of the asks, so that
// asking again for the same one is seen), whether a change is taken at once
// or at the end of the playing pattern's loop, the song, and the octave of
// the MIDI notes that choose patterns (-1 when off).
struct BankSettings {
    int32_t requested = 0;
    uint32_t requests = 0;
    bool atOnce = false;
    int32_t selectOctave = -1;
    Song song;
    bool operator==(const BankSettings&) const = default;
};

inline constexpr int kMaxSelectOctave = 9;

} // namespace korvo
