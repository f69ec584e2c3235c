/*
 * Passes edited patterns from a mutex-guarded copy to a reader that never takes the mutex. Each
 * publication raises a sequence counter to an odd value, stores the fields as atomics and raises
 * the counter to the next even value. The reader notes the counter, loads the fields into locals
 * and keeps them only if the counter was even and has not moved. The functions that publish or
 * settle rely on their caller to hold the mutex, which leaves one writer at a time.
 */
#include "PatternStore.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace korvo {

namespace {

// A row of plain bytes (velocities, step details) travels as 64-bit words.
template <typename T, size_t N> uint64_t packWord(const std::array<T, N>& row, size_t word) {
    // The row has to fill whole words, otherwise the last eight-byte copy would run past its end.
    static_assert((sizeof(T) * N) % 8 == 0);
    uint64_t w = 0;
    // memcpy makes no demand on the row's alignment and breaks no aliasing rule, as reading it
    // through a uint64_t pointer could.
    std::memcpy(&w, reinterpret_cast<const unsigned char*>(row.data()) + word * 8, 8);
    return w;
}

template <typename T, size_t N> void unpackWord(std::array<T, N>& row, size_t word, uint64_t w) {
    std::memcpy(reinterpret_cast<unsigned char*>(row.data()) + word * 8, &w, 8);
}

template <typename T, size_t N, size_t W>
void publishRow(const std::array<T, N>& row, std::array<std::atomic<uint64_t>, W>& words, std::memory_order order) {
    // Exactly W words must cover the row, so a changed row size without a matching word count
    // stops the build.
    static_assert(sizeof(T) * N == W * 8);
    for (size_t w = 0; w < W; ++w)
        words[w].store(packWord(row, w), order);
}

template <typename T, size_t N, size_t W>
void readRow(std::array<T, N>& row, const std::array<std::atomic<uint64_t>, W>& words, std::memory_order order) {
    static_assert(sizeof(T) * N == W * 8);
    for (size_t w = 0; w < W; ++w)
        unpackWord(row, w, words[w].load(order));
}

// Every published field is stored with release and loaded with acquire: a
// reader that sees any value of a write also sees that write's odd counter
// when it reads the counter again, so mixtures are always detected.
constexpr auto relaxed = std::memory_order_relaxed;
constexpr auto storeOrder = std::memory_order_release;
constexpr auto loadOrder = std::memory_order_acquire;

} // namespace

// Publishes the initial state. Each counter goes from 0 to 2, so a reader whose seen value is 0
// finds something new on its first read.
PatternStore::PatternStore() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < kPatterns; ++i)
        publishPattern(i);
    publishShared();
}

Pattern PatternStore::copy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return editCopy_;
}

PatternBank PatternStore::bank() const {
    std::lock_guard<std::mutex> lock(mutex_);
    PatternBank bank = bank_;
    bank.patterns[static_cast<size_t>(bank.selected)] = editCopy_.lanes();
    return bank;
}

// Called with the mutex held. An edit that leaves the lanes alone does not touch the pattern's
// counter, so the audio thread need not copy the pattern again for a tempo or mute change.
void PatternStore::keepSelected(bool lanesChanged) {
    if (lanesChanged) {
        bank_.patterns[static_cast<size_t>(bank_.selected)] = editCopy_.lanes();
        publishPattern(bank_.selected);
    }
    publishShared();
}

// Called with the mutex held, after the change has run. Everything is clamped before it is
// compared, so a change that clamping undoes neither moves the revision nor publishes a pattern.
// Clamping selected first also keeps it a valid index for the lanes taken below.
void PatternStore::settleBank(const PatternBank& before) {
    bank_.selected = std::clamp(bank_.selected, 0, kPatterns - 1);
    bank_.settings.requested = std::clamp(bank_.settings.requested, 0, kPatterns - 1);
    bank_.settings.selectOctave = std::clamp(bank_.settings.selectOctave, -1, kMaxSelectOctave);
    clampSong(bank_.settings.song);
    bool changed = bank_.selected != before.selected || bank_.settings != before.settings;
    for (int i = 0; i < kPatterns; ++i) {
        const auto n = static_cast<size_t>(i);
        clampLanes(bank_.patterns[n]);
        if (bank_.names[n].size() > kMaxPatternName)
            bank_.names[n].clear();
        changed = changed || bank_.names[n] != before.names[n];
        if (bank_.patterns[n] != before.patterns[n]) {
            changed = true;
            publishPattern(i);
        }
    }
    // The selection or its lanes may have changed, so the edit copy is loaded again; otherwise the
    // next edit would write the old lanes over the newly selected pattern.
    editCopy_.lanes() = bank_.patterns[static_cast<size_t>(bank_.selected)];
    if (changed)
        revision_.fetch_add(1, std::memory_order_relaxed);
    publishShared();
}

// Called with the mutex held. Publishes from bank_, not from the edit copy, so edited lanes have
// to be stored there first, as keepSelected does.
void PatternStore::publishPattern(int index) {
    const PatternLanes& p = bank_.patterns[static_cast<size_t>(index)];
    auto& out = patterns_[static_cast<size_t>(index)];
    // The counter becomes odd before any field changes. Relaxed is enough here because each store
    // that follows is a release and carries this increment with it.
    out.sequence.fetch_add(1, relaxed);
    for (size_t v = 0; v < kLanes; ++v) {
        out.lane[v].store(p.lane[v], storeOrder);
        out.accent[v].store(p.accent[v], storeOrder);
        out.length[v].store(p.length[v], storeOrder);
        out.rate[v].store(p.rate[v], storeOrder);
        publishRow(p.vel[v], out.vel[v], storeOrder);
        // Both 16-bit masks share one word, fill in the low half: fill 0x0001 with fillacc 0x0002
        // is stored as 0x00020001.
        out.fillAndAccents[v].store(static_cast<uint64_t>(p.fill[v]) | (static_cast<uint64_t>(p.fillacc[v]) << 16),
                                    storeOrder);
        publishRow(p.fillvel[v], out.fillvel[v], storeOrder);
        publishRow(p.detail[v], out.detail[v], storeOrder);
        publishRow(p.filldetail[v], out.filldetail[v], storeOrder);
    }
    publishRow(p.repeatFade, out.repeatFade, storeOrder);
    out.seed.store(p.seed, storeOrder);
    // Back to even. A reader that acquires this value also sees each field stored before it.
    out.sequence.fetch_add(1, std::memory_order_release);
}

// Called with the mutex held. Uses the store's own counter, apart from those of the patterns.
void PatternStore::publishShared() {
    const Pattern& p = editCopy_;
    const BankSettings& b = bank_.settings;
    sequence_.fetch_add(1, relaxed);
    shared_.fillPresses.store(p.fillPresses, storeOrder);
    // Doubles travel as their bit patterns, so the value read back is exactly the one stored.
    shared_.bpm.store(std::bit_cast<uint64_t>(p.bpm), storeOrder);
    shared_.swing.store(std::bit_cast<uint64_t>(p.swing), storeOrder);
    shared_.accentAmount.store(std::bit_cast<uint64_t>(p.accentAmount), storeOrder);
    shared_.mutes.store(p.mutes, storeOrder);
    shared_.solos.store(p.solos, storeOrder);
    shared_.enabled.store(p.enabled ? 1 : 0, storeOrder);
    shared_.started.store(p.started ? 1 : 0, storeOrder);
    shared_.generation.store(p.generation, storeOrder);
    shared_.requested.store(b.requested, storeOrder);
    shared_.requests.store(b.requests, storeOrder);
    shared_.atOnce.store(b.atOnce ? 1 : 0, storeOrder);
    shared_.selectOctave.store(b.selectOctave, storeOrder);
    shared_.songOn.store(b.song.on ? 1 : 0, storeOrder);
    shared_.songLoop.store(b.song.loop ? 1 : 0, storeOrder);
    shared_.songCount.store(b.song.count, storeOrder);
    // An entry's pattern goes in the low byte and its repeats in the high byte: pattern 3 played
    // twice gives 3 + 2 * 256 = 515.
    for (size_t i = 0; i < kMaxSongEntries; ++i)
        shared_.songEntries[i].store(
            static_cast<uint16_t>(b.song.entries[i].pattern | (b.song.entries[i].repeats << 8)), storeOrder);
    sequence_.fetch_add(1, std::memory_order_release);
}

bool PatternStore::trySnapshot(Pattern& target, BankSettings& settings, uint64_t* seen) const {
    const uint64_t before = sequence_.load(std::memory_order_acquire);
    // An odd counter means that a publication is under way. Giving up at once, rather than
    // retrying, keeps the audio thread from waiting; the caller plays on with its earlier
    // settings.
    if (before & 1u)
        return false;
    if (seen != nullptr && *seen == before)
        return true;
    Pattern p; // fillEvery stays 0: it is not published
    p.fillPresses = shared_.fillPresses.load(loadOrder);
    p.bpm = std::bit_cast<double>(shared_.bpm.load(loadOrder));
    p.swing = std::bit_cast<double>(shared_.swing.load(loadOrder));
    p.accentAmount = std::bit_cast<double>(shared_.accentAmount.load(loadOrder));
    p.mutes = static_cast<uint16_t>(shared_.mutes.load(loadOrder));
    p.solos = static_cast<uint16_t>(shared_.solos.load(loadOrder));
    p.enabled = shared_.enabled.load(loadOrder) != 0;
    p.started = shared_.started.load(loadOrder) != 0;
    p.generation = shared_.generation.load(loadOrder);
    BankSettings b;
    b.requested = shared_.requested.load(loadOrder);
    b.requests = shared_.requests.load(loadOrder);
    b.atOnce = shared_.atOnce.load(loadOrder) != 0;
    b.selectOctave = shared_.selectOctave.load(loadOrder);
    b.song.on = shared_.songOn.load(loadOrder) != 0;
    b.song.loop = shared_.songLoop.load(loadOrder) != 0;
    b.song.count = shared_.songCount.load(loadOrder);
    for (size_t i = 0; i < kMaxSongEntries; ++i) {
        const uint16_t e = shared_.songEntries[i].load(loadOrder);
        b.song.entries[i] = SongEntry{static_cast<uint8_t>(e & 0xFFu), static_cast<uint8_t>(e >> 8)};
    }
    // The acquire loads above cannot move below this one, so an unchanged counter proves that the
    // fields came from a single publication.
    if (sequence_.load(relaxed) != before)
        return false;
    // Copied field by field because target's lanes belong to the pattern that plays, which may not
    // be the selected one.
    target.fillPresses = p.fillPresses;
    target.fillEvery = p.fillEvery;
    target.bpm = p.bpm;
    target.swing = p.swing;
    target.accentAmount = p.accentAmount;
    target.mutes = p.mutes;
    target.solos = p.solos;
    target.enabled = p.enabled;
    target.started = p.started;
    target.generation = p.generation;
    settings = b;
    if (seen != nullptr)
        *seen = before;
    return true;
}

uint32_t PatternStore::refreshBank(std::array<PatternLanes, kPatterns>& bank,
                                   std::array<uint64_t, kPatterns>& seen) const {
    uint32_t copied = 0;
    for (size_t n = 0; n < kPatterns; ++n) {
        const auto& in = patterns_[n];
        const uint64_t before = in.sequence.load(std::memory_order_acquire);
        // A skipped pattern keeps its bank and seen entries, so one that is being written now is
        // tried again on the next call.
        if ((before & 1u) || seen[n] == before)
            continue;
        PatternLanes p;
        for (size_t v = 0; v < kLanes; ++v) {
            p.lane[v] = in.lane[v].load(loadOrder);
            p.accent[v] = in.accent[v].load(loadOrder);
            p.length[v] = in.length[v].load(loadOrder);
            p.rate[v] = in.rate[v].load(loadOrder);
            readRow(p.vel[v], in.vel[v], loadOrder);
            const uint64_t fill = in.fillAndAccents[v].load(loadOrder);
            p.fill[v] = static_cast<uint16_t>(fill & 0xFFFFu);
            p.fillacc[v] = static_cast<uint16_t>((fill >> 16) & 0xFFFFu);
            readRow(p.fillvel[v], in.fillvel[v], loadOrder);
            readRow(p.detail[v], in.detail[v], loadOrder);
            readRow(p.filldetail[v], in.filldetail[v], loadOrder);
        }
        readRow(p.repeatFade, in.repeatFade, loadOrder);
        p.seed = in.seed.load(loadOrder);
        // A publication began during the read, so the local copy may mix old and new fields and is
        // discarded.
        if (in.sequence.load(relaxed) != before)
            continue;
        bank[n] = p;
        seen[n] = before;
        // Bit n stands for pattern n: copying patterns 0 and 3 returns 1 + 8 = 9.
        copied |= 1u << n;
    }
    return copied;
}

} // namespace korvo
