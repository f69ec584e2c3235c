#include "PatternStore.h"

#include <bit>
#include <cstring>

namespace korvo {

namespace {

// A row of plain bytes (velocities, step details) travels as 64-bit words.
template <typename T, size_t N> uint64_t packWord(const std::array<T, N>& row, size_t word) {
    static_assert((sizeof(T) * N) % 8 == 0);
    uint64_t w = 0;
    std::memcpy(&w, reinterpret_cast<const unsigned char*>(row.data()) + word * 8, 8);
    return w;
}

template <typename T, size_t N> void unpackWord(std::array<T, N>& row, size_t word, uint64_t w) {
    std::memcpy(reinterpret_cast<unsigned char*>(row.data()) + word * 8, &w, 8);
}

template <typename T, size_t N, size_t W>
void publishRow(const std::array<T, N>& row, std::array<std::atomic<uint64_t>, W>& words, std::memory_order order) {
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

PatternStore::PatternStore() {
    std::lock_guard<std::mutex> lock(mutex_);
    publish();
}

Pattern PatternStore::copy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return editCopy_;
}

void PatternStore::publish() {
    const Pattern& p = editCopy_;
    sequence_.fetch_add(1, relaxed);
    for (size_t v = 0; v < kLanes; ++v) {
        published_.lane[v].store(p.lane[v], storeOrder);
        published_.accent[v].store(p.accent[v], storeOrder);
        published_.length[v].store(p.length[v], storeOrder);
        published_.rate[v].store(p.rate[v], storeOrder);
        publishRow(p.vel[v], published_.vel[v], storeOrder);
        published_.fillAndAccents[v].store(
            static_cast<uint64_t>(p.fill[v]) | (static_cast<uint64_t>(p.fillacc[v]) << 16), storeOrder);
        publishRow(p.fillvel[v], published_.fillvel[v], storeOrder);
        publishRow(p.detail[v], published_.detail[v], storeOrder);
        publishRow(p.filldetail[v], published_.filldetail[v], storeOrder);
    }
    publishRow(p.repeatFade, published_.repeatFade, storeOrder);
    published_.seed.store(p.seed, storeOrder);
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

bool PatternStore::trySnapshot(Pattern& target, uint64_t* seen) const {
    const uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before & 1u)
        return false;
    if (seen != nullptr && *seen == before)
        return true;
    Pattern p; // a default pattern: fillEvery stays 0, it is not published
    for (size_t v = 0; v < kLanes; ++v) {
        p.lane[v] = published_.lane[v].load(loadOrder);
        p.accent[v] = published_.accent[v].load(loadOrder);
        p.length[v] = published_.length[v].load(loadOrder);
        p.rate[v] = published_.rate[v].load(loadOrder);
        readRow(p.vel[v], published_.vel[v], loadOrder);
        const uint64_t fill = published_.fillAndAccents[v].load(loadOrder);
        p.fill[v] = static_cast<uint16_t>(fill & 0xFFFFu);
        p.fillacc[v] = static_cast<uint16_t>((fill >> 16) & 0xFFFFu);
        readRow(p.fillvel[v], published_.fillvel[v], loadOrder);
        readRow(p.detail[v], published_.detail[v], loadOrder);
        readRow(p.filldetail[v], published_.filldetail[v], loadOrder);
    }
    readRow(p.repeatFade, published_.repeatFade, loadOrder);
    p.seed = published_.seed.load(loadOrder);
    p.fillPresses = published_.fillPresses.load(loadOrder);
    p.bpm = std::bit_cast<double>(published_.bpm.load(loadOrder));
    p.swing = std::bit_cast<double>(published_.swing.load(loadOrder));
    p.accentAmount = std::bit_cast<double>(published_.accentAmount.load(loadOrder));
    p.mutes = static_cast<uint16_t>(published_.mutes.load(loadOrder));
    p.solos = static_cast<uint16_t>(published_.solos.load(loadOrder));
    p.enabled = published_.enabled.load(loadOrder) != 0;
    p.started = published_.started.load(loadOrder) != 0;
    p.generation = published_.generation.load(loadOrder);
    if (sequence_.load(relaxed) != before)
        return false;
    target = p;
    if (seen != nullptr)
        *seen = before;
    return true;
}

} // namespace korvo
