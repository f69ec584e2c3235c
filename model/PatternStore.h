#pragma once

#include "Pattern.h"
#include "Song.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace korvo {

// The sixteen patterns with their names, the song, and the settings they
// share, as the message thread edits them.
struct PatternBank {
    std::array<PatternLanes, kPatterns> patterns{};
    std::array<std::string, kPatterns> names{};
    int32_t selected = 0;
    BankSettings settings;
};

// The patterns as the message thread edits them and the audio thread reads
// them: an edit copy under a mutex, published as per-field atomics under
// sequence counters (one for the shared settings, one per pattern) so that
// the audio thread takes a whole pattern or none, without waiting. Edits go
// to the selected pattern; the one that plays is the audio thread's choice.
class PatternStore {
  public:
    PatternStore();

    // Runs edit on the edit copy (the selected pattern's lanes and the
    // shared settings) under the mutex, then clamps and publishes; the
    // revision moves on when the edited content changed.
    template <typename Edit> void edit(Edit&& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        const Pattern before = editCopy_;
        change(editCopy_);
        clampPattern(editCopy_);
        if (!sameEditedContent(before, editCopy_))
            revision_.fetch_add(1, std::memory_order_relaxed);
        keepSelected(before.lanes() != editCopy_.lanes());
    }

    // Runs change on the bank (every pattern, the names, the song and its
    // settings) under the mutex; the selected pattern's lanes in the edit
    // copy follow it. Names longer than kMaxPatternName bytes are emptied.
    template <typename Change> void editBank(Change&& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        bank_.patterns[static_cast<size_t>(bank_.selected)] = editCopy_.lanes();
        const PatternBank before = bank_;
        change(bank_);
        settleBank(before);
    }

    // Counts the edits that changed what an editor shows (see
    // sameEditedContent, and any change to the bank); starts at 0.
    uint64_t revision() const { return revision_.load(std::memory_order_relaxed); }

    // The edit copy: the selected pattern's lanes and the shared settings.
    Pattern copy() const;
    PatternBank bank() const;

    // Audio thread: replaces target's shared settings (not its lanes) and
    // settings by the published ones when a consistent set can be read;
    // returns false (both untouched) otherwise. With seen, the publication
    // they were last taken from: nothing is copied while it is still the
    // one published.
    bool trySnapshot(Pattern& target, BankSettings& settings, uint64_t* seen = nullptr) const;

    // Audio thread: copies each pattern whose publication is newer than its
    // seen entry (and consistent) into bank; returns a mask of the copied.
    uint32_t refreshBank(std::array<PatternLanes, kPatterns>& bank, std::array<uint64_t, kPatterns>& seen) const;

  private:
    void keepSelected(bool lanesChanged);
    void settleBank(const PatternBank& before);
    void publishShared();
    void publishPattern(int index);

    mutable std::mutex mutex_;
    Pattern editCopy_;
    PatternBank bank_;

    struct PublishedLanes {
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
        std::atomic<uint64_t> sequence{0};
    };
    struct PublishedShared {
        std::atomic<int32_t> fillPresses{0};
        std::atomic<uint64_t> bpm{0}, swing{0}, accentAmount{0};
        std::atomic<uint32_t> mutes{0}, solos{0};
        std::atomic<uint8_t> enabled{0}, started{0};
        std::atomic<uint64_t> generation{0};
        std::atomic<int32_t> requested{0};
        std::atomic<uint32_t> requests{0};
        std::atomic<uint8_t> atOnce{0}, songOn{0}, songLoop{0};
        std::atomic<int32_t> selectOctave{-1};
        std::atomic<int32_t> songCount{0};
        std::array<std::atomic<uint16_t>, kMaxSongEntries> songEntries{};
    };
    std::array<PublishedLanes, kPatterns> patterns_;
    PublishedShared shared_;
    std::atomic<uint64_t> sequence_{0};
    std::atomic<uint64_t> revision_{0};
};

// The longest name kept, in bytes: 24 characters of up to four bytes.
inline constexpr size_t kMaxPatternName = 96;

} // namespace korvo
