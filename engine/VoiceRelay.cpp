#include "VoiceRelay.h"

namespace korvo {

namespace {

constexpr unsigned kMetallic = (1u << CB) | (1u << CH) | (1u << OH) | (1u << CY);

uint16_t withWholeGroups(uint16_t voices) {
    return static_cast<uint16_t>((voices & kMetallic) != 0 ? voices | kMetallic : voices);
}

} // namespace

VoiceRelay::VoiceRelay(uint16_t voices) : voices_(withWholeGroups(voices)) {}

VoiceRelay::Span* VoiceRelay::beginPush() {
    std::unique_lock lock(mutex_);
    popped_.wait(lock, [this] { return closed_ || pushCount_ - popCount_ < kSlots; });
    return closed_ ? nullptr : &slots_[static_cast<size_t>(pushCount_ % kSlots)];
}

void VoiceRelay::endPush() {
    {
        std::lock_guard lock(mutex_);
        ++pushCount_;
    }
    pushed_.notify_one();
}

const VoiceRelay::Span* VoiceRelay::beginPop() {
    std::unique_lock lock(mutex_);
    pushed_.wait(lock, [this] { return closed_ || pushCount_ != popCount_; });
    return closed_ ? nullptr : &slots_[static_cast<size_t>(popCount_ % kSlots)];
}

void VoiceRelay::endPop() {
    {
        std::lock_guard lock(mutex_);
        ++popCount_;
    }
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
