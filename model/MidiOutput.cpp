/*
 * Turns notes into the MIDI events of one block and remembers, across blocks, the note-off each
 * sounding note still owes. beginBlock comes first, since it sets the time origin and the note
 * length that scheduleNote uses; endBlock comes last and empties the event list. Events stay in
 * the order they were made, without sorting, so notes must be scheduled in rising offset order for
 * the output to be in time order.
 */
#include "MidiOutput.h"

#include <algorithm>
#include <cmath>

namespace korvo {

void MidiOutput::emit(int offset, uint8_t status, uint8_t data1, uint8_t data2) {
    if (eventCount_ < kMaxEvents)
        events_[static_cast<size_t>(eventCount_++)] = {offset, status, data1, data2};
}

void MidiOutput::emitNoteOff(int index, int offset) {
    const auto& p = pending_[static_cast<size_t>(index)];
    emit(offset, static_cast<uint8_t>(0x80 | (p.channel - 1)), p.note, 0);
    removePending(index);
}

// The last entry fills the gap, so list order is not kept and an index found earlier may now name
// another entry.
void MidiOutput::removePending(int index) {
    pending_[static_cast<size_t>(index)] = pending_[static_cast<size_t>(--pendingCount_)];
}

// The pending note-off with the smallest due time below dueBefore (the first
// in list order on ties), or -1.
int MidiOutput::earliestPending(int64_t dueBefore) const {
    int best = -1;
    for (int i = 0; i < pendingCount_; ++i) {
        const auto due = pending_[static_cast<size_t>(i)].due;
        if (due < dueBefore && (best < 0 || due < pending_[static_cast<size_t>(best)].due))
            best = i;
    }
    return best;
}

void MidiOutput::beginBlock(bool sendThisBlock, double sampleRate, double tempo, bool running, int64_t blockStart) {
    sending_ = sendThisBlock;
    blockStart_ = blockStart;
    // A sixteenth lasts 15 / tempo seconds: 44100 * 15 / 120 = 5512.5 samples.
    noteLength_ = sampleRate * 15.0 / std::max(tempo, 1.0);
    const bool stopped = previousRunning_ && !running;
    if (!(sending_ && !flush_ && !stopped))
        endAllAt(0);
    previousRunning_ = running;
    flush_ = false;
}

void MidiOutput::endAllAt(int offset) {
    for (int i = 0; i < pendingCount_; ++i) {
        const auto& p = pending_[static_cast<size_t>(i)];
        emit(offset, static_cast<uint8_t>(0x80 | (p.channel - 1)), p.note, 0);
    }
    pendingCount_ = 0;
}

void MidiOutput::scheduleNote(int offset, int note, int velocity) {
    if (note < 0 || note > 127)
        return;
    const int64_t t = blockStart_ + offset;
    // t + 1 takes in notes due exactly at t, so they end before the new one starts.
    for (int i = earliestPending(t + 1); i >= 0; i = earliestPending(t + 1)) {
        const auto due = pending_[static_cast<size_t>(i)].due;
        emitNoteOff(i, static_cast<int>(std::max<int64_t>(0, due - blockStart_)));
    }
    // The same note still sounding is ended first; its old note-off would otherwise cut the new
    // one short.
    for (int i = 0; i < pendingCount_; ++i) {
        const auto& p = pending_[static_cast<size_t>(i)];
        if (p.note == note && p.channel == 1) {
            emitNoteOff(i, offset);
            break;
        }
    }
    // A note-on and its later note-off need two places. Stopping above 190 keeps events plus
    // pending notes within the 192 that fit, so emit has room for each note-off still owed.
    if (eventCount_ + pendingCount_ > 190)
        return;
    if (pendingCount_ == kMaxPending)
        emitNoteOff(earliestPending(INT64_MAX), offset);
    emit(offset, 0x90, static_cast<uint8_t>(note), static_cast<uint8_t>(std::clamp(velocity, 1, 127)));
    const auto length = std::max<int64_t>(1, static_cast<int64_t>(std::round(noteLength_)));
    pending_[static_cast<size_t>(pendingCount_++)] = {t + length, 1, static_cast<uint8_t>(note)};
}

void MidiOutput::emitDueNoteOffs(int blockLength) {
    const int64_t blockEnd = blockStart_ + blockLength;
    for (int i = earliestPending(blockEnd); i >= 0; i = earliestPending(blockEnd)) {
        const auto due = pending_[static_cast<size_t>(i)].due;
        emitNoteOff(i, static_cast<int>(std::max<int64_t>(0, due - blockStart_)));
    }
}

} // namespace korvo
