/*
 * Keeps one pattern for editing behind a mutex and a second copy made of atomics that can be read
 * without a lock. publish copies the first into the second and makes sequence_ odd while it writes
 * and even when it is done. trySnapshot reads the atomics between two looks at that count and
 * gives up, rather than waits, if a write was under way or came in between.
 */
#include "PatternStore.h"

#include <bit>
#include <cstring>

namespace korvo {

namespace {

// Word w covers bytes w * 8 to w * 8 + 7, so word 1 starts at byte 8, and (w + 1) * 8 must not
// exceed N. The native byte order does no harm because unpackWord copies the bytes back the same
// way.
template <size_t N> uint64_t packWord(const std::array<uint8_t, N>& row, size_t word) {
    uint64_t w = 0;
    std::memcpy(&w, row.data() + word * 8, 8);
    return w;
}

template <size_t N> void unpackWord(std::array<uint8_t, N>& row, size_t word, uint64_t w) {
    std::memcpy(row.data() + word * 8, &w, 8);
}

// Enough for the single fields, because their order against sequence_ comes from the fences and
// the count itself.
constexpr auto relaxed = std::memory_order_relaxed;

} // namespace

// Publishes at once so that a first trySnapshot finds the default pattern and not empty atomics.
PatternStore::PatternStore() {
    std::lock_guard<std::mutex> lock(mutex_);
    publish();
}

// May wait for the mutex, unlike trySnapshot.
Pattern PatternStore::copy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return editCopy_;
}

// The caller must hold mutex_. Two publishers at once could bring the count back to even while
// fields are still being written.
void PatternStore::publish() {
    const Pattern& p = editCopy_;
    sequence_.fetch_add(1, std::memory_order_acq_rel);
    // Keeps the field stores below from becoming visible ahead of the odd count.
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t v = 0; v < kLanes; ++v) {
        published_.lane[v].store(p.lane[v], relaxed);
        published_.accent[v].store(p.accent[v], relaxed);
        published_.length[v].store(p.length[v], relaxed);
        published_.rate[v].store(p.rate[v], relaxed);
        for (size_t w = 0; w < kMaxSteps / 8; ++w)
            published_.vel[v][w].store(packWord(p.vel[v], w), relaxed);
        // Fill steps take bits 0 to 15 and their accents bits 16 to 31: steps 0x0011 with accents
        // 0x0001 are stored as 0x00010011.
        published_.fillAndAccents[v].store(static_cast<uint64_t>(p.fill[v]) | (static_cast<uint64_t>(p.fillacc[v]) << 16),
                                           relaxed);
        for (size_t w = 0; w < kFillSteps / 8; ++w)
            published_.fillvel[v][w].store(packWord(p.fillvel[v], w), relaxed);
    }
    published_.fillPresses.store(p.fillPresses, relaxed);
    published_.bpm.store(std::bit_cast<uint64_t>(p.bpm), relaxed);
    published_.swing.store(std::bit_cast<uint64_t>(p.swing), relaxed);
    published_.accentAmount.store(std::bit_cast<uint64_t>(p.accentAmount), relaxed);
    published_.mutes.store(p.mutes, relaxed);
    published_.solos.store(p.solos, relaxed);
    published_.enabled.store(p.enabled ? 1 : 0, relaxed);
    published_.started.store(p.started ? 1 : 0, relaxed);
    published_.generation.store(p.generation, relaxed);
    // Even again; a reader that acquires this count also sees the stores made before it.
    sequence_.fetch_add(1, std::memory_order_release);
}

// On false the target is left untouched, so a caller can go on with the pattern it had.
bool PatternStore::trySnapshot(Pattern& target) const {
    const uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before & 1u)
        return false;
    Pattern p; // a default pattern: fillEvery stays 0, it is not published
    for (size_t v = 0; v < kLanes; ++v) {
        p.lane[v] = published_.lane[v].load(relaxed);
        p.accent[v] = published_.accent[v].load(relaxed);
        p.length[v] = published_.length[v].load(relaxed);
        p.rate[v] = published_.rate[v].load(relaxed);
        for (size_t w = 0; w < kMaxSteps / 8; ++w)
            unpackWord(p.vel[v], w, published_.vel[v][w].load(relaxed));
        const uint64_t fill = published_.fillAndAccents[v].load(relaxed);
        p.fill[v] = static_cast<uint16_t>(fill & 0xFFFFu);
        p.fillacc[v] = static_cast<uint16_t>((fill >> 16) & 0xFFFFu);
        for (size_t w = 0; w < kFillSteps / 8; ++w)
            unpackWord(p.fillvel[v], w, published_.fillvel[v][w].load(relaxed));
    }
    p.fillPresses = published_.fillPresses.load(relaxed);
    p.bpm = std::bit_cast<double>(published_.bpm.load(relaxed));
    p.swing = std::bit_cast<double>(published_.swing.load(relaxed));
    p.accentAmount = std::bit_cast<double>(published_.accentAmount.load(relaxed));
    p.mutes = static_cast<uint16_t>(published_.mutes.load(relaxed));
    p.solos = static_cast<uint16_t>(published_.solos.load(relaxed));
    p.enabled = published_.enabled.load(relaxed) != 0;
    p.started = published_.started.load(relaxed) != 0;
    p.generation = published_.generation.load(relaxed);
    // Keeps the second look at the count from moving ahead of the field loads. A count of 4 before
    // and after accepts the copy; 4 and then 5 or 6 means the fields may mix two patterns.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(relaxed) != before)
        return false;
    target = p;
    return true;
}

} // namespace korvo
