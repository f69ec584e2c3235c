#include "VoiceRelay.h"

#include <chrono>

namespace korvo {

namespace {

constexpr unsigned kMetallic = (1u << CB) | (1u << CH) | (1u << OH) | (1u << CY);

uint16_t withWholeGroups(uint16_t voices) {
    return static_cast<uint16_t>((voices & kMetallic) != 0 ? voices | kMetallic : voices);
}

} // namespace

VoiceRelay::VoiceRelay(uint16_t voices) : voices_(withWholeGroups(voices)) {}

// A side that has to wait sleeps until the other has gone some way, so that
// the two do not wake each other for every span.
VoiceRelay::Span* VoiceRelay::beginPush() {
    std::unique_lock lock(mutex_);
    if (!closed_ && pushCount_ - popCount_ == kSlots) {
        pushWaiting_ = true;
        popped_.wait(lock, [this] { return closed_ || pushCount_ - popCount_ <= kSlots / 2; });
        pushWaiting_ = false;
    }
    return closed_ ? nullptr : &slots_[static_cast<size_t>(pushCount_ % kSlots)];
}

void VoiceRelay::endPush() {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        ++pushCount_;
        wake = popWaiting_ && pushCount_ - popCount_ >= kWakeBatch;
    }
    if (wake)
        pushed_.notify_one();
}

const VoiceRelay::Span* VoiceRelay::beginPop() {
    std::unique_lock lock(mutex_);
    // The helper wakes the main engine once a few spans are ready; should it
    // stop short of them, the main engine looks again after a moment.
    while (!closed_ && pushCount_ == popCount_) {
        popWaiting_ = true;
        pushed_.wait_for(lock, std::chrono::milliseconds(1),
                         [this] { return closed_ || pushCount_ - popCount_ >= kWakeBatch; });
        popWaiting_ = false;
    }
    return closed_ ? nullptr : &slots_[static_cast<size_t>(popCount_ % kSlots)];
}

void VoiceRelay::endPop() {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        ++popCount_;
        wake = pushWaiting_ && pushCount_ - popCount_ <= kSlots / 2;
    }
    if (wake)
        popped_.notify_one();
}

void VoiceRelay::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    pushed_.notify_all();
    popped_.notify_all();
}

bool VoiceRelay::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void VoiceRelay::markBroken() {
    {
        std::lock_guard lock(mutex_);
        broken_ = true;
        closed_ = true;
    }
    pushed_.notify_all();
    popped_.notify_all();
}

bool VoiceRelay::broken() const {
    std::lock_guard lock(mutex_);
    return broken_;
}

} // namespace korvo
