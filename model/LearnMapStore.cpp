#include "LearnMapStore.h"

namespace korvo {

namespace {

// channel 4 bits, input 3, number 7, action 4, index 8.
uint32_t pack(const MidiMapping& m) {
    return static_cast<uint32_t>(m.channel & 0x0F) | (static_cast<uint32_t>(m.input) & 0x07) << 4 |
           static_cast<uint32_t>(m.number & 0x7F) << 7 | (static_cast<uint32_t>(m.target.action) & 0x0F) << 14 |
           static_cast<uint32_t>(m.target.index) << 18;
}

MidiMapping unpack(uint32_t w) {
    MidiMapping m;
    m.channel = static_cast<uint8_t>(w & 0x0F);
    m.input = static_cast<LearnInput>((w >> 4) & 0x07);
    m.number = static_cast<uint8_t>((w >> 7) & 0x7F);
    m.target.action = static_cast<LearnAction>((w >> 14) & 0x0F);
    m.target.index = static_cast<uint8_t>((w >> 18) & 0xFF);
    return m;
}

// As in the pattern's store: fields stored with release and loaded with
// acquire, so that a reader seeing any part of a write also sees its odd
// counter when it reads the counter again.
constexpr auto storeOrder = std::memory_order_release;
constexpr auto loadOrder = std::memory_order_acquire;

} // namespace

LearnMapStore::LearnMapStore() {
    std::lock_guard<std::mutex> lock(mutex_);
    publish();
}

MidiLearnMap LearnMapStore::copy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return editCopy_;
}

void LearnMapStore::publish() {
    sequence_.fetch_add(1, std::memory_order_relaxed);
    count_.store(editCopy_.count, storeOrder);
    for (size_t i = 0; i < static_cast<size_t>(editCopy_.count); ++i)
        words_[i].store(pack(editCopy_.mappings[i]), storeOrder);
    sequence_.fetch_add(1, std::memory_order_release);
}

bool LearnMapStore::trySnapshot(MidiLearnMap& target, uint64_t& seen) const {
    const uint64_t before = sequence_.load(loadOrder);
    if (before == seen || (before & 1u) != 0)
        return false;
    const int count = count_.load(loadOrder);
    if (count < 0 || count > kMaxMappings)
        return false;
    MidiLearnMap read;
    read.count = count;
    for (size_t i = 0; i < static_cast<size_t>(count); ++i)
        read.mappings[i] = unpack(words_[i].load(loadOrder));
    if (sequence_.load(loadOrder) != before)
        return false;
    target = read;
    seen = before;
    return true;
}

} // namespace korvo
