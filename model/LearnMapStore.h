#pragma once

#include "MidiLearn.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace korvo {

// The learned controls as the message thread edits them and the audio
// thread reads them: an edit copy under a mutex, published as one word per
// mapping bracketed by a sequence counter, so that the audio thread takes a
// whole map or none, without waiting.
class LearnMapStore {
  public:
    LearnMapStore();

    // Runs edit on the edit copy under the mutex and publishes it; the
    // revision moves on when the map changed.
    template <typename Edit> auto edit(Edit&& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        const MidiLearnMap before = editCopy_;
        struct Publish {
            LearnMapStore& store;
            const MidiLearnMap& before;
            ~Publish() {
                if (!(before == store.editCopy_)) {
                    store.revision_.fetch_add(1, std::memory_order_relaxed);
                    store.publish();
                }
            }
        } publishAfter{*this, before};
        return change(editCopy_);
    }

    MidiLearnMap copy() const;
    uint64_t revision() const { return revision_.load(std::memory_order_relaxed); }

    // Audio thread: replaces target by the published map when a newer one
    // than seen can be read whole; true when it did.
    bool trySnapshot(MidiLearnMap& target, uint64_t& seen) const;

  private:
    void publish();

    mutable std::mutex mutex_;
    MidiLearnMap editCopy_;
    std::array<std::atomic<uint32_t>, kMaxMappings> words_{};
    std::atomic<int32_t> count_{0};
    std::atomic<uint64_t> sequence_{0};
    std::atomic<uint64_t> revision_{0};
};

} // namespace korvo
