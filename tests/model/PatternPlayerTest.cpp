// The bank's patterns and the song as the sequencer plays them: which
// pattern plays where, to the sample, with the sequencer's own clock and
// with a host's.
#include "PatternPlayer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvo {
namespace {

constexpr double kSongRate = 48000.0;
constexpr int64_t kBeatSamples = 24000; // samples at 120 BPM

struct Heard {
    int64_t sample;
    int voice;
    bool operator==(const Heard&) const = default;
};

// A pattern whose lane `voice` has `length` sixteenths and plays the steps
// of mask.
PatternLanes lanesWith(int voice, int length, uint64_t mask) {
    PatternLanes p;
    for (auto& l : p.length)
        l = length;
    p.lane[static_cast<size_t>(voice)] = mask;
    return p;
}

// The audio side of the processor: the bank's copy, the player and the
// sequencer, played in blocks of uneven sizes.
struct BankRig {
    Pattern pattern;
    std::array<PatternLanes, kPatterns> bank{};
    BankSettings settings;
    Sequencer sequencer;
    PatternPlayer player{pattern};
    uint32_t changed = 0xFFFFu;
    int64_t clock = 0;
    double hostTempo = 0.0; // a host that plays from the clock's place when above 0
    std::vector<Heard> hits;

    BankRig() {
        pattern.started = true;
        sequencer.setPatternChanges(&player);
    }

    void ask(int n) {
        settings.requested = n;
        ++settings.requests;
    }

    // Plays until the clock reaches until; each block calls between first.
    template <typename Between> void playUntil(int64_t until, Between&& between) {
        static constexpr int kBlocks[] = {256, 17, 1000, 333, 4096};
        for (size_t b = 0; clock < until; ++b) {
            between(*this);
            const int block = static_cast<int>(std::min<int64_t>(kBlocks[b % 5], until - clock));
            Sequencer::HostPosition host;
            if (hostTempo > 0.0)
                host = {true, true, hostTempo, static_cast<double>(clock) / kSongRate * hostTempo / 60.0};
            player.beginBlock(bank, changed, settings, host, sequencer);
            changed = 0;
            sequencer.beginBlock(pattern, kSongRate, host, 0, false);
            sequencer.renderStretch(
                pattern, 0, block,
                [&](const Sequencer::StepTrigger& step) {
                    hits.push_back({clock + step.offset, step.voice});
                },
                [](int, int) {});
            clock += block;
        }
    }
    void playUntil(int64_t until) {
        playUntil(until, [](BankRig&) {});
    }
};

TEST(Song, PlacesOfBeats) {
    Song song;
    song.count = 3;
    song.entries[0] = {0, 2};
    song.entries[1] = {1, 1};
    song.entries[2] = {2, 1};
    std::array<double, kPatterns> beats{};
    beats.fill(4.0);
    beats[1] = 2.0;
    beats[2] = 3.0;
    struct Case {
        double beat;
        bool loop;
        std::optional<SongPlace> place;
    };
    const Case cases[] = {
        {0.0, true, SongPlace{0, 0, 0.0}},      {3.99, true, SongPlace{0, 0, 0.0}},
        {4.0, true, SongPlace{0, 1, 0.0}},      {8.0, false, SongPlace{1, 0, 8.0}},
        {9.5, false, SongPlace{1, 0, 8.0}},     {10.0, false, SongPlace{2, 0, 10.0}},
        {12.999, false, SongPlace{2, 0, 10.0}}, {13.0, false, std::nullopt},
        {13.0, true, SongPlace{0, 0, 13.0}},    {27.5, true, SongPlace{0, 0, 26.0}},
        {35.0, true, SongPlace{1, 0, 34.0}},    {-1.0, true, std::nullopt},
    };
    for (const auto& c : cases) {
        song.loop = c.loop;
        EXPECT_EQ(songPlaceAt(song, beats, c.beat), c.place) << c.beat;
    }
    Song empty;
    EXPECT_EQ(songPlaceAt(empty, beats, 0.0), std::nullopt);

    song.loop = false;
    EXPECT_EQ(nextSongPlace(song, beats, {0, 0, 0.0}), (SongPlace{0, 1, 0.0}));
    EXPECT_EQ(nextSongPlace(song, beats, {0, 1, 0.0}), (SongPlace{1, 0, 8.0}));
    EXPECT_EQ(nextSongPlace(song, beats, {2, 0, 10.0}), std::nullopt);
    song.loop = true;
    EXPECT_EQ(nextSongPlace(song, beats, {2, 0, 10.0}), (SongPlace{0, 0, 13.0}));
}

TEST(PatternPlayer, AChangeWaitsForTheEndOfThePlayingLoop) {
    BankRig rig;
    rig.bank[0] = lanesWith(0, 16, 0x1);   // a hit on every loop's first step
    rig.bank[1] = lanesWith(1, 16, 0x101); // on the first and the ninth
    rig.playUntil(30000);
    rig.ask(1);
    rig.playUntil(90000);
    EXPECT_EQ(rig.player.queued(), 1);
    EXPECT_EQ(rig.player.playing(), 0);
    rig.playUntil(8 * kBeatSamples + 100);
    EXPECT_EQ(rig.player.queued(), -1);
    EXPECT_EQ(rig.player.playing(), 1);
    const std::vector<Heard> expected{{0, 0}, {4 * kBeatSamples, 1}, {6 * kBeatSamples, 1}, {8 * kBeatSamples, 1}};
    EXPECT_EQ(rig.hits, expected);
}

TEST(PatternPlayer, TheLongestLaneEndsTheLoopAndTheNewPatternStartsAtItsTop) {
    BankRig rig;
    // Three beats of sixteenths beside a lane of two quarter-note steps.
    rig.bank[0] = lanesWith(0, 12, 0x1);
    rig.bank[0].rate[5] = 0; // quarters
    rig.bank[0].length[5] = 2;
    rig.bank[0].lane[5] = 0x2;
    rig.bank[1] = lanesWith(1, 16, 0x10);
    rig.playUntil(256);
    rig.ask(1);
    rig.playUntil(5 * kBeatSamples);
    // Pattern 0's quarter lane plays on beat 1 and would again on beat 3,
    // where its longest lane ends the loop: pattern 1 starts there, its
    // fifth step a beat later.
    const std::vector<Heard> expected{{0, 0}, {kBeatSamples, 5}, {4 * kBeatSamples, 1}};
    EXPECT_EQ(rig.hits, expected);
}

TEST(PatternPlayer, WhileStoppedAChangeIsTakenAtOnce) {
    BankRig rig;
    rig.bank[2] = lanesWith(2, 16, 0x1);
    rig.pattern.started = false;
    rig.ask(2);
    rig.playUntil(100);
    EXPECT_EQ(rig.player.playing(), 2);
    EXPECT_EQ(rig.player.queued(), -1);
    rig.pattern.started = true;
    rig.playUntil(200);
    EXPECT_EQ(rig.hits, (std::vector<Heard>{{100, 2}}));
}

TEST(PatternPlayer, AtOnceTheNewLanesTakeOverWhereTheTransportIs) {
    BankRig rig;
    rig.settings.atOnce = true;
    rig.bank[0] = lanesWith(0, 16, 0x1);
    rig.bank[1] = lanesWith(1, 16, 0x101);
    rig.playUntil(30000);
    rig.ask(1);
    rig.playUntil(4 * kBeatSamples + 1);
    const std::vector<Heard> expected{{0, 0}, {2 * kBeatSamples, 1}, {4 * kBeatSamples, 1}};
    EXPECT_EQ(rig.hits, expected);
}

// Entries of three lengths: four beats twice, two beats, three beats.
void makeSong(BankRig& rig, bool loop) {
    rig.bank[0] = lanesWith(0, 16, 0x1);
    rig.bank[1] = lanesWith(1, 8, 0x1);
    rig.bank[2] = lanesWith(2, 12, 0x11);
    auto& song = rig.settings.song;
    song.on = true;
    song.loop = loop;
    song.count = 3;
    song.entries[0] = {0, 2};
    song.entries[1] = {1, 1};
    song.entries[2] = {2, 1};
}

TEST(PatternPlayer, ASongPlaysItsEntriesInOrderAndStopsAtItsEnd) {
    BankRig rig;
    makeSong(rig, false);
    std::vector<int> entries;
    rig.playUntil(20 * kBeatSamples, [&entries](BankRig& r) {
        if (entries.empty() || entries.back() != r.player.entry())
            entries.push_back(r.player.entry());
    });
    const std::vector<Heard> expected{
        {0, 0}, {4 * kBeatSamples, 0}, {8 * kBeatSamples, 1}, {10 * kBeatSamples, 2}, {11 * kBeatSamples, 2}};
    EXPECT_EQ(rig.hits, expected);
    EXPECT_EQ(entries, (std::vector<int>{-1, 0, 1, 2, -1}));
    EXPECT_EQ(rig.player.songEnds(), 1u);
    EXPECT_TRUE(rig.sequencer.halted());
    EXPECT_FALSE(rig.sequencer.runningFlag());

    // Asking for a pattern does nothing to a song.
    rig.ask(2);
    rig.pattern.started = false;
    rig.playUntil(20 * kBeatSamples + 512);
    rig.pattern.started = true;
    ++rig.pattern.generation;
    rig.hits.clear();
    const int64_t start = rig.clock;
    rig.playUntil(start + kBeatSamples);
    EXPECT_EQ(rig.hits, (std::vector<Heard>{{start, 0}})) << "a new start plays the song from its top";
}

TEST(PatternPlayer, ALoopingSongStartsAgain) {
    BankRig rig;
    makeSong(rig, true);
    rig.playUntil(13 * kBeatSamples + 1);
    EXPECT_EQ(rig.hits.back(), (Heard{13 * kBeatSamples, 0}));
    EXPECT_EQ(rig.player.entry(), 0);
}

TEST(PatternPlayer, TheHostsPositionChoosesTheEntry) {
    BankRig rig;
    makeSong(rig, true);
    rig.hostTempo = 120.0;
    rig.clock = 9 * kBeatSamples; // the second entry's middle
    rig.playUntil(14 * kBeatSamples + 1);
    const std::vector<Heard> expected{{10 * kBeatSamples, 2}, {11 * kBeatSamples, 2}, {13 * kBeatSamples, 0}};
    EXPECT_EQ(rig.hits, expected);

    // The host jumps back into the first entry's second loop.
    rig.clock = 5 * kBeatSamples;
    rig.hits.clear();
    rig.playUntil(8 * kBeatSamples + 1);
    EXPECT_EQ(rig.hits, (std::vector<Heard>{{8 * kBeatSamples, 1}}));

    // Past the end of a song that does not loop, nothing plays.
    rig.settings.song.loop = false;
    rig.clock = 14 * kBeatSamples;
    rig.hits.clear();
    rig.playUntil(20 * kBeatSamples);
    EXPECT_TRUE(rig.hits.empty());
    rig.clock = 0;
    rig.playUntil(1);
    EXPECT_EQ(rig.hits, (std::vector<Heard>{{0, 0}})) << "back at the start it plays again";
}

TEST(PatternPlayer, AnEditOfThePlayingPatternIsHeardInItsNextBlock) {
    BankRig rig;
    rig.bank[0] = lanesWith(0, 16, 0x1);
    rig.playUntil(kBeatSamples);
    rig.bank[0].lane[3] = 0x100;
    rig.changed = 1u;
    rig.playUntil(3 * kBeatSamples);
    EXPECT_EQ(rig.hits, (std::vector<Heard>{{0, 0}, {2 * kBeatSamples, 3}}));
}

} // namespace
} // namespace korvo
