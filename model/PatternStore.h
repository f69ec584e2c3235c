#pragma once

#include "Pattern.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace korvo {

// The pattern as the message thread edits it and the audio thread reads it:
// an edit copy under a mutex, and published per-field atomics bracketed by a
// sequence counter so that the audio thread takes a whole pattern or none,
// without waiting.
class PatternStore {
  public:
    PatternStore();

    // Runs edit on the edit copy under the mutex, then clamps and publishes;
    // the revision moves on when the edited content changed.
    template <typename Edit> void edit(Edit&& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        const Pattern before = editCopy_;
        change(editCopy_);
        clampPattern(editCopy_);
        if (!sameEditedContent(before, editCopy_))
            revision_.fetch_add(1, std::memory_order_relaxed);
        publish();
    }

    // Counts the edits that changed what an editor shows (see
    // sameEditedContent); starts at 0.
    uint64_t revision() const { return revision_.load(std::memory_order_relaxed); }

    Pattern copy() const;

    // Audio thread: replaces target by the published pattern when a
    // consistent one can be read; returns false (target untouched) otherwise.
    // With seen, the publication target was last taken from: nothing is
    // copied while it is still the one published.
    bool trySnapshot(Pattern& target, uint64_t* seen = nullptr) const;

  private:
    void publish();

    mutable std::mutex mutex_;
    Pattern editCopy_;

    struct Published {
        std::array<std::atomic<uint64_t>, kLanes> lane{};
        std::array<std::atomic<uint64_t>, kLanes> accent{};
        std::array<std::atomic<int32_t>, kLanes> length{};
        std::array<std::atomic<int32_t>, kLanes> rate{};
        std::array<std::array<std::atomic<uint64_t>, kMaxSteps / 8>, kLanes> vel{};
        std::array<std::atomic<uint64_t>, kLanes> fillAndAccents{};
        std::array<std::array<std::atomic<uint64_t>, kFillSteps / 8>, kLanes> fillvel{};
        std::array<std::array<std::atomic<uint64_t>, kMaxSteps * sizeof(StepDetail) / 8>, kLanes> detail{};
        std::array<std::array<std::atomic<uint64_t>, kFillSteps * sizeof(StepDetail) / 8>, kLanes> filldetail{};
        std::array<std::atomic<uint64_t>, kLanes / 8> repeatFade{};
        std::atomic<uint32_t> seed{0};
        std::atomic<int32_t> fillPresses{0};
        std::atomic<uint64_t> bpm{0}, swing{0}, accentAmount{0};
        std::atomic<uint32_t> mutes{0}, solos{0};
        std::atomic<uint8_t> enabled{0}, started{0};
        std::atomic<uint64_t> generation{0};
    };
    Published published_;
    std::atomic<uint64_t> sequence_{0};
    std::atomic<uint64_t> revision_{0};
};

} // namespace korvo
