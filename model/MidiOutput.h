#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvo {

// Schedules the MIDI notes of what the processor plays, with their note-offs
// one sixteenth later. Fixed-size storage; audio thread only.
class MidiOutput {
  public:
    static constexpr int kMaxPending = 64;
    static constexpr int kMaxEvents = 192;

    // Start of a block: whether notes are sent at all, the note length, and
    // the flush of pending note-offs when sending stops, after a reset, or
    // when the transport stops.
    void beginBlock(bool sendThisBlock, double sampleRate, double tempo, bool running, int64_t blockStart);
    bool sending() const { return sending_; }

    void scheduleNote(int offset, int note, int velocity);
    // Ends every pending note at the given offset (all-sound-off).
    void endAllAt(int offset);
    // Marks pending notes to be ended at the start of the next block.
    void requestFlush() {
        if (pendingCount_ > 0)
            flush_ = true;
    }
    // Emits the note-offs due in this block and hands each of the block's
    // events, in order, to write(offset, status, data1, data2).
    template <typename Write> void endBlock(int blockLength, Write&& write) {
        emitDueNoteOffs(blockLength);
        for (int i = 0; i < eventCount_; ++i) {
            const auto& e = events_[static_cast<size_t>(i)];
            write(static_cast<int>(e.offset), e.status, e.data1, e.data2);
        }
        eventCount_ = 0;
    }

    int pendingCount() const { return pendingCount_; }

  private:
    struct Pending {
        int64_t due;
        uint8_t channel;
        uint8_t note;
    };
    struct Event {
        int32_t offset;
        uint8_t status, data1, data2;
    };

    void emitDueNoteOffs(int blockLength);
    void emit(int offset, uint8_t status, uint8_t data1, uint8_t data2);
    void emitNoteOff(int index, int offset);
    int earliestPending(int64_t dueBefore) const;
    void removePending(int index);

    std::array<Pending, kMaxPending> pending_{};
    int pendingCount_ = 0;
    std::array<Event, kMaxEvents> events_{};
    int eventCount_ = 0;
    double noteLength_ = 5512.5;
    int64_t blockStart_ = 0;
    bool sending_ = false;
    bool previousRunning_ = false;
    bool flush_ = false;
};

} // namespace korvo
