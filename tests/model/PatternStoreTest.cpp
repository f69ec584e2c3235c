// One thread edits and publishes the pattern while another takes snapshots as
// the audio thread does. Every accepted snapshot must be a pattern that was
// published whole. Runs with the model's tests and once more under
// ThreadSanitizer.
#include "PatternStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Every field of pattern n carries n, so a mixture of two patterns shows.
void stamp(korvo::Pattern& p, int n) {
    const auto b = static_cast<uint8_t>(1 + n % 127);
    for (size_t v = 0; v < korvo::kLanes; ++v) {
        p.lane[v] = static_cast<uint64_t>(n) * 0x100000001ull;
        p.accent[v] = p.lane[v];
        p.length[v] = 1 + n % 64;
        p.rate[v] = n % 6;
        p.vel[v].fill(b);
        p.fill[v] = static_cast<uint16_t>(n);
        p.fillacc[v] = static_cast<uint16_t>(n);
        p.fillvel[v].fill(b);
        const korvo::StepDetail detail{static_cast<uint8_t>(n % 101), static_cast<uint8_t>(n % 5),
                                       static_cast<int8_t>(n % 101 - 50), static_cast<uint8_t>(1 + n % 4)};
        p.detail[v].fill(detail);
        p.filldetail[v].fill(detail);
        p.repeatFade[v] = static_cast<uint8_t>(25 + n % 76);
    }
    p.seed = static_cast<uint32_t>(n) * 2654435761u;
    p.fillPresses = n;
    p.solos = static_cast<uint16_t>(n);
    p.mutes = static_cast<uint16_t>(n);
    p.bpm = 30.0 + n % 270;
    p.swing = 0.5 + (n % 25) / 100.0;
    p.accentAmount = (n % 100) / 100.0;
    p.started = n % 2 == 1;
    p.generation = static_cast<uint64_t>(n);
}

// The lanes and the shared settings are published apart: each must be
// whole, the lanes carrying their n in their masks.
bool isWhole(const korvo::Pattern& p) {
    korvo::Pattern shared, lanes;
    stamp(shared, static_cast<int>(p.generation));
    stamp(lanes, static_cast<int>(p.lane[0] & 0xffffffffu));
    korvo::clampPattern(shared);
    korvo::clampPattern(lanes);
    return p.lanes() == lanes.lanes() && p.fillPresses == shared.fillPresses && p.solos == shared.solos &&
           p.mutes == shared.mutes && p.bpm == shared.bpm && p.swing == shared.swing &&
           p.accentAmount == shared.accentAmount && p.started == shared.started && p.fillEvery == 0;
}

bool sameLanesAsStamp(const korvo::PatternLanes& lanes) {
    korvo::Pattern expected;
    stamp(expected, static_cast<int>(lanes.lane[0] & 0xffffffffu));
    korvo::clampPattern(expected);
    return lanes == expected.lanes();
}

// What the audio thread takes: the shared settings and the first pattern.
struct AudioSide {
    korvo::Pattern copy;
    korvo::BankSettings settings;
    std::array<korvo::PatternLanes, korvo::kPatterns> bank{};
    std::array<uint64_t, korvo::kPatterns> seen{};

    uint32_t taken = 0; // the patterns copied at least once

    // False until the shared settings and both patterns looked at were taken.
    bool take(const korvo::PatternStore& store) {
        if (!store.trySnapshot(copy, settings))
            return false;
        taken |= store.refreshBank(bank, seen);
        copy.lanes() = bank[0];
        return (taken & 0x201u) == 0x201u;
    }
};

TEST(PatternStore, SnapshotsAreNeverMixtures) {
    korvo::PatternStore store;
    store.edit([](korvo::Pattern& p) { stamp(p, 0); });
    store.editBank([](korvo::PatternBank& b) {
        korvo::Pattern first;
        stamp(first, 0);
        b.patterns[9] = first.lanes();
    });
    std::atomic<bool> done{false};
    std::atomic<long> accepted{0};
    std::atomic<int> last{0};
    constexpr int kEdits = 20000;

    // The writer goes on past its edits until the reader has taken a
    // snapshot while it wrote, however the two threads are scheduled.
    std::thread writer([&] {
        int n = 1;
        for (; n <= kEdits || accepted.load() == 0; ++n) {
            store.edit([n](korvo::Pattern& p) { stamp(p, n); });
            // Another pattern of the bank, published on its own (a bank edit
            // copies the whole bank, so only now and then).
            if (n % 16 == 0)
                store.editBank([n](korvo::PatternBank& b) {
                    korvo::Pattern other;
                    stamp(other, n);
                    b.patterns[9] = other.lanes();
                });
        }
        last.store(n - 1);
        done.store(true);
    });

    long skipped = 0, mixtures = 0;
    AudioSide audio;
    const auto& audioCopy = audio.copy;
    while (!done.load()) {
        if (audio.take(store)) {
            accepted.fetch_add(1);
            if (!isWhole(audioCopy) || !sameLanesAsStamp(audio.bank[9]))
                ++mixtures;
        } else {
            ++skipped;
        }
    }
    writer.join();
    ASSERT_TRUE(audio.take(store));
    EXPECT_EQ(audioCopy.generation, static_cast<uint64_t>(last.load()));
    EXPECT_TRUE(isWhole(audioCopy));
    EXPECT_EQ(mixtures, 0);
    std::printf("accepted %ld snapshots, skipped %ld during writes\n", accepted.load(), skipped);
}

TEST(PatternStore, APublicationAlreadyTakenIsNotCopiedAgain) {
    korvo::PatternStore store;
    korvo::Pattern audioCopy;
    korvo::BankSettings settings;
    uint64_t seen = ~uint64_t{0};
    ASSERT_TRUE(store.trySnapshot(audioCopy, settings, &seen));
    audioCopy.bpm = 77.0; // marks the copy: a new copy would overwrite it
    ASSERT_TRUE(store.trySnapshot(audioCopy, settings, &seen));
    EXPECT_EQ(audioCopy.bpm, 77.0) << "nothing published since";
    store.edit([](korvo::Pattern& p) { p.swing = 0.6; });
    ASSERT_TRUE(store.trySnapshot(audioCopy, settings, &seen));
    EXPECT_EQ(audioCopy.bpm, 120.0);
    EXPECT_EQ(audioCopy.swing, 0.6);
}

TEST(PatternStore, OnlyThePatternsThatChangedAreCopied) {
    korvo::PatternStore store;
    std::array<korvo::PatternLanes, korvo::kPatterns> bank{};
    std::array<uint64_t, korvo::kPatterns> seen{};
    EXPECT_EQ(store.refreshBank(bank, seen), 0xFFFFu) << "the first look takes every pattern";
    EXPECT_EQ(store.refreshBank(bank, seen), 0u);

    store.edit([](korvo::Pattern& p) { p.lane[3] = 0xF; }); // the selected pattern, the first
    store.editBank([](korvo::PatternBank& b) {
        b.patterns[9].lane[1] = 0x5;
        b.names[9] = "Break";
    });
    EXPECT_EQ(store.refreshBank(bank, seen), (1u << 0) | (1u << 9));
    EXPECT_EQ(bank[0].lane[3], 0xFu);
    EXPECT_EQ(bank[9].lane[1], 0x5u);

    store.edit([](korvo::Pattern& p) { p.bpm = 99.0; });
    EXPECT_EQ(store.refreshBank(bank, seen), 0u) << "a shared setting is no pattern's";

    // Selecting shows another pattern to the editor; edits go there.
    const auto revision = store.revision();
    store.editBank([](korvo::PatternBank& b) { b.selected = 9; });
    EXPECT_GT(store.revision(), revision);
    EXPECT_EQ(store.copy().lane[1], 0x5u);
    store.edit([](korvo::Pattern& p) { p.lane[2] = 0x3; });
    EXPECT_EQ(store.refreshBank(bank, seen), 1u << 9);
    EXPECT_EQ(store.bank().patterns[0].lane[3], 0xFu) << "the first pattern kept its lanes";
    EXPECT_EQ(store.bank().names[9], "Break");
}

} // namespace
