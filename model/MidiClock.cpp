#include "MidiClock.h"

namespace korvo {

void MidiClockFollower::reset() { *this = MidiClockFollower(); }

void MidiClockFollower::beginBlock(int64_t blockStart, double sampleRate) {
    blockStart_ = blockStart;
    sampleRate_ = sampleRate;
    firstClockInBlock_ = -1;
}

void MidiClockFollower::take(int offset, uint8_t status, uint8_t data1, uint8_t data2) {
    const int64_t at = blockStart_ + offset;
    if (status == kMidiClock || status == kMidiStart || status == kMidiContinue || status == kMidiStop)
        lastHeard_ = at;
    switch (status) {
    case kMidiStart: songPosition_ = 0; [[fallthrough]];
    case kMidiContinue:
        playing_ = true;
        waitingForFirstClock_ = true;
        clocks_ = 0;
        heard_ = true;
        break;
    case kMidiStop:
        if (playing_ && clocks_ > 0)
            songPosition_ = static_cast<int>(std::floor(lastClockQuarters_ * 4.0 + 1e-9));
        playing_ = false;
        waitingForFirstClock_ = false;
        break;
    case kMidiSongPosition:
        if (!playing_)
            songPosition_ = (data1 & 0x7F) | ((data2 & 0x7F) << 7);
        break;
    case kMidiClock:
        if (clockSeen_ && at > lastClock_) {
            intervals_[static_cast<size_t>(intervalNext_)] = at - lastClock_;
            intervalNext_ = (intervalNext_ + 1) % kWindow;
            intervalCount_ = std::min(intervalCount_ + 1, kWindow);
        }
        lastClock_ = at;
        clockSeen_ = true;
        heard_ = true;
        if (playing_) {
            clocks_ = waitingForFirstClock_ ? 1 : clocks_ + 1;
            waitingForFirstClock_ = false;
            lastClockQuarters_ = quartersAtClock();
            if (firstClockInBlock_ < 0) {
                firstClockInBlock_ = at;
                firstClockInBlockQuarters_ = lastClockQuarters_;
            }
        }
        break;
    default: break;
    }
}

double MidiClockFollower::meanInterval() const {
    int64_t sum = 0;
    for (int i = 0; i < intervalCount_; ++i)
        sum += intervals_[static_cast<size_t>(i)];
    return static_cast<double>(sum) / intervalCount_;
}

std::optional<MidiClockFollower::Position> MidiClockFollower::position(double fallbackTempo) {
    if (!heard_)
        return std::nullopt;
    // Gone: nothing for four clocks' time (a tenth of a second at least),
    // and no clock in this block.
    const double perClock = intervalCount_ > 0 ? meanInterval() : 0.0;
    if (firstClockInBlock_ < 0 &&
        static_cast<double>(blockStart_ - lastHeard_) > std::max(0.1 * sampleRate_, 4.0 * perClock)) {
        following_ = false;
        return std::nullopt;
    }

    Position p{};
    const double clockTempo = perClock > 0.0 ? 60.0 * sampleRate_ / (perClock * kClocksPerQuarter) : fallbackTempo;
    p.playing = playing_ && !waitingForFirstClock_ && clocks_ > 0;
    if (!p.playing) {
        following_ = false;
        p.tempo = perClock > 0.0 ? clockTempo : 0.0;
        p.ppq = songPosition_ / 4.0;
        return p;
    }
    // Where the clocks put the block's start, from the clock nearest it:
    // the first of this block, or the last before it.
    const double perQuarter = 60.0 * sampleRate_ / clockTempo;
    const double measured =
        firstClockInBlock_ >= 0
            ? firstClockInBlockQuarters_ - static_cast<double>(firstClockInBlock_ - blockStart_) / perQuarter
            : lastClockQuarters_ + static_cast<double>(blockStart_ - lastClock_) / perQuarter;

    // The place given goes on from the last at the tempo given, so that a
    // step is never played twice or passed over between blocks; the tempo
    // given is the clock's, nudged to take up any difference within a
    // quarter note (by 5 % at most). A difference of half a sixteenth or
    // more is a jump, and the place follows it at once.
    double ppq = measured;
    double tempo = clockTempo;
    if (following_) {
        const double carried =
            givenPpq_ + static_cast<double>(blockStart_ - givenAt_) * givenTempo_ / (60.0 * sampleRate_);
        const double difference = measured - carried;
        if (std::abs(difference) < 0.125) {
            ppq = carried;
            tempo = clockTempo * (1.0 + std::clamp(difference, -0.05, 0.05));
        }
    }
    // Until a few clocks give a tempo, each block takes the clocks' place.
    following_ = intervalCount_ >= 3;
    givenPpq_ = ppq;
    givenTempo_ = tempo;
    givenAt_ = blockStart_;
    p.ppq = ppq;
    p.tempo = tempo;
    return p;
}

} // namespace korvo
