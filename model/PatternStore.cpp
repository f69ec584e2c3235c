/*
 * Hands a whole pattern from the editing side to a reader that must not block. Writers change the
 * edit copy under the mutex, and publish() then spreads it over atomics between two steps of a
 * counter, which is odd while a write is under way. trySnapshot() gathers the atomics again
 * without the mutex and gives up if the counter was odd or has moved.
 */
#include "PatternStore.h"

#include <bit>
#include <cstring>

namespace korvo {

namespace {

// Takes eight velocities at a time so that one atomic carries them. The row must hold at least
// (word + 1) * 8 bytes; byte order does not matter, because unpackWord() copies back the same way.
template <size_t N> uint64_t packWord(const std::array<uint8_t, N>& row, size_t word) {
    uint64_t w = 0;
    std::memcpy(&w, row.data() + word * 8, 8);
    return w;
}

template <size_t N> void unpackWord(std::array<uint8_t, N>& row, size_t word, uint64_t w) {
    std::memcpy(row.data() + word * 8, &w, 8);
}

// Every published field is stored with release and loaded with acquire: a
// reader that sees any value of a write also sees that write's odd counter
// when it reads the counter again, so mixtures are always detected.
constexpr auto relaxed = std::memory_order_relaxed;
constexpr auto storeOrder = std::memory_order_release;
constexpr auto loadOrder = std::memory_order_acquire;

} // namespace

// Publishes the default pattern at once, leaving the counter at 2, so a reader that comes before
// the first edit still gets a whole pattern.
PatternStore::PatternStore() {
    std::lock_guard<std::mutex> lock(mutex_);
    publish();
}

Pattern PatternStore::copy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return editCopy_;
}

// The caller must hold the mutex: two overlapping writers could make the counter even while fields
// are still changing.
void PatternStore::publish() {
    const Pattern& p = editCopy_;
    sequence_.fetch_add(1, relaxed);
    for (size_t v = 0; v < kLanes; ++v) {
        published_.lane[v].store(p.lane[v], storeOrder);
        published_.accent[v].store(p.accent[v], storeOrder);
        published_.length[v].store(p.length[v], storeOrder);
        published_.rate[v].store(p.rate[v], storeOrder);
        for (size_t w = 0; w < kMaxSteps / 8; ++w)
            published_.vel[v][w].store(packWord(p.vel[v], w), storeOrder);
        // The two 16-bit masks share one word, fill low and accents high: fill 0x0003 with accents
        // 0x0001 is stored as 0x10003.
        published_.fillAndAccents[v].store(
            static_cast<uint64_t>(p.fill[v]) | (static_cast<uint64_t>(p.fillacc[v]) << 16), storeOrder);
        for (size_t w = 0; w < kFillSteps / 8; ++w)
            published_.fillvel[v][w].store(packWord(p.fillvel[v], w), storeOrder);
    }
    published_.fillPresses.store(p.fillPresses, storeOrder);
    published_.bpm.store(std::bit_cast<uint64_t>(p.bpm), storeOrder);
    published_.swing.store(std::bit_cast<uint64_t>(p.swing), storeOrder);
    published_.accentAmount.store(std::bit_cast<uint64_t>(p.accentAmount), storeOrder);
    published_.mutes.store(p.mutes, storeOrder);
    published_.solos.store(p.solos, storeOrder);
    published_.enabled.store(p.enabled ? 1 : 0, storeOrder);
    published_.started.store(p.started ? 1 : 0, storeOrder);
    published_.generation.store(p.generation, storeOrder);
    sequence_.fetch_add(1, std::memory_order_release);
}

bool PatternStore::trySnapshot(Pattern& target) const {
    const uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before & 1u)
        return false;
    Pattern p; // a default pattern: fillEvery stays 0, it is not published
    for (size_t v = 0; v < kLanes; ++v) {
        p.lane[v] = published_.lane[v].load(loadOrder);
        p.accent[v] = published_.accent[v].load(loadOrder);
        p.length[v] = published_.length[v].load(loadOrder);
        p.rate[v] = published_.rate[v].load(loadOrder);
        for (size_t w = 0; w < kMaxSteps / 8; ++w)
            unpackWord(p.vel[v], w, published_.vel[v][w].load(loadOrder));
        const uint64_t fill = published_.fillAndAccents[v].load(loadOrder);
        p.fill[v] = static_cast<uint16_t>(fill & 0xFFFFu);
        p.fillacc[v] = static_cast<uint16_t>((fill >> 16) & 0xFFFFu);
        for (size_t w = 0; w < kFillSteps / 8; ++w)
            unpackWord(p.fillvel[v], w, published_.fillvel[v][w].load(loadOrder));
    }
    p.fillPresses = published_.fillPresses.load(loadOrder);
    p.bpm = std::bit_cast<double>(published_.bpm.load(loadOrder));
    p.swing = std::bit_cast<double>(published_.swing.load(loadOrder));
    p.accentAmount = std::bit_cast<double>(published_.accentAmount.load(loadOrder));
    p.mutes = static_cast<uint16_t>(published_.mutes.load(loadOrder));
    p.solos = static_cast<uint16_t>(published_.solos.load(loadOrder));
    p.enabled = published_.enabled.load(loadOrder) != 0;
    p.started = published_.started.load(loadOrder) != 0;
    p.generation = published_.generation.load(loadOrder);
    // If the counter was 4 at the start and a write began meanwhile, this load finds 5 or more and
    // the copy is thrown away. The acquire loads above keep this check from moving ahead of them.
    if (sequence_.load(relaxed) != before)
        return false;
    target = p;
    return true;
}

} // namespace korvo
