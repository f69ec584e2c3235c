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

bool isWhole(const korvo::Pattern& p) {
    const auto n = static_cast<int>(p.generation);
    korvo::Pattern expected;
    stamp(expected, n);
    korvo::clampPattern(expected);
    expected.fillEvery = 0;
    return p.lane == expected.lane && p.accent == expected.accent && p.length == expected.length &&
           p.rate == expected.rate && p.vel == expected.vel && p.fill == expected.fill &&
           p.fillacc == expected.fillacc && p.fillvel == expected.fillvel && p.fillPresses == expected.fillPresses &&
           p.solos == expected.solos && p.mutes == expected.mutes && p.bpm == expected.bpm &&
           p.swing == expected.swing && p.accentAmount == expected.accentAmount && p.started == expected.started &&
           p.detail == expected.detail && p.filldetail == expected.filldetail && p.repeatFade == expected.repeatFade &&
           p.seed == expected.seed;
}

TEST(PatternStore, SnapshotsAreNeverMixtures) {
    korvo::PatternStore store;
    store.edit([](korvo::Pattern& p) { stamp(p, 0); });
    std::atomic<bool> done{false};
    std::atomic<long> accepted{0};
    std::atomic<int> last{0};
    constexpr int kEdits = 20000;

    // The writer goes on past its edits until the reader has taken a
    // snapshot while it wrote, however the two threads are scheduled.
    std::thread writer([&] {
        int n = 1;
        for (; n <= kEdits || accepted.load() == 0; ++n)
            store.edit([n](korvo::Pattern& p) { stamp(p, n); });
        last.store(n - 1);
        done.store(true);
    });

    long skipped = 0, mixtures = 0;
    korvo::Pattern audioCopy;
    while (!done.load()) {
        if (store.trySnapshot(audioCopy)) {
            accepted.fetch_add(1);
            if (!isWhole(audioCopy))
                ++mixtures;
        } else {
            ++skipped;
        }
    }
    writer.join();
    ASSERT_TRUE(store.trySnapshot(audioCopy));
    EXPECT_EQ(audioCopy.generation, static_cast<uint64_t>(last.load()));
    EXPECT_TRUE(isWhole(audioCopy));
    EXPECT_EQ(mixtures, 0);
    std::printf("accepted %ld snapshots, skipped %ld during writes\n", accepted.load(), skipped);
}

TEST(PatternStore, APublicationAlreadyTakenIsNotCopiedAgain) {
    korvo::PatternStore store;
    korvo::Pattern audioCopy;
    uint64_t seen = ~uint64_t{0};
    ASSERT_TRUE(store.trySnapshot(audioCopy, &seen));
    audioCopy.bpm = 77.0; // marks the copy: a new copy would overwrite it
    ASSERT_TRUE(store.trySnapshot(audioCopy, &seen));
    EXPECT_EQ(audioCopy.bpm, 77.0) << "nothing published since";
    store.edit([](korvo::Pattern& p) { p.seed = 9; });
    ASSERT_TRUE(store.trySnapshot(audioCopy, &seen));
    EXPECT_EQ(audioCopy.bpm, 120.0);
    EXPECT_EQ(audioCopy.seed, 9u);
}

} // namespace
