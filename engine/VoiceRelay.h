#pragma once

#include "Voices.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace korvo {

// Hands the channel outputs of some voices from one engine to another, so
// that two engines given the same calls (two copies of one processor driven
// through the same blocks) can share the voices between two threads. The
// helper engine renders the relay's voices and pushes their outputs span by
// span, up to kSlots spans ahead; the main engine renders the other voices,
// takes the relayed outputs and sums all sixteen in voice order into its
// effects, so that its output is exactly that of one engine rendering
// everything.
//
// The metallic voices share the oscillator bank and the hi-hat choke, so they
// always stay together on one side.
class VoiceRelay {
  public:
    static constexpr int kSpanLength = 256; // the engine's span
    static constexpr int kSlots = 64;
    // A main engine that found no span waits for this many.
    static constexpr int kWakeBatch = 8;

    // One span of the relayed voices.
    struct Span {
        int length = 0;
        uint16_t sounding = 0;               // relayed voices sounding as the span began
        std::array<int, kNumVoices> count{}; // samples each voice gives, from the first
        std::array<std::array<float, kSpanLength>, kNumVoices> out{};
    };

    // voices: the helper's voices as a mask (bit v = voice v), with the
    // metallic voices completed to all four when any is in it.
    explicit VoiceRelay(uint16_t voices);

    uint16_t voices() const { return voices_; }

    // Helper: the next span to fill, waiting while all are taken; null once closed.
    Span* beginPush();
    void endPush();
    // Main: the next filled span, waiting while there is none; null once closed.
    const Span* beginPop();
    void endPop();

    // Ends the hand-over from either side: waits return at once, and no
    // span is handed over any more.
    void close();
    bool closed() const;
    // The main engine met a span that does not line up with its own call.
    void markBroken();
    bool broken() const;

  private:
    const uint16_t voices_;
    std::array<Span, kSlots> slots_;
    mutable std::mutex mutex_;
    std::condition_variable pushed_, popped_;
    uint64_t pushCount_ = 0, popCount_ = 0;
    bool pushWaiting_ = false, popWaiting_ = false;
    bool closed_ = false;
    bool broken_ = false;
};

} // namespace korvo
