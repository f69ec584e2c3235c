#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace korvo {

inline constexpr uint8_t kMidiClock = 0xF8;
inline constexpr uint8_t kMidiStart = 0xFA;
inline constexpr uint8_t kMidiContinue = 0xFB;
inline constexpr uint8_t kMidiStop = 0xFC;
inline constexpr uint8_t kMidiSongPosition = 0xF2;
inline constexpr int kClocksPerQuarter = 24;

// Sends MIDI clock for the sequencer: when it starts, start (or, from
// another place than the beginning, the song position and continue); 24
// clocks a quarter note on their samples while it runs, also through tempo
// changes and a host's jumps (a new song position); stop when it stops.
// Audio thread only, no storage of its own beyond a few numbers.
class MidiClockSender {
  public:
    // One block: whether clock is sent at all, whether the sequencer runs,
    // its place in quarter notes at the block's start when a host gives
    // one, the tempo and the sample rate. Calls write(offset, status,
    // data1, data2) for each message in order.
    template <typename Write>
    void block(bool on, bool running, std::optional<double> hostQuarters, double tempo, double sampleRate, int length,
               Write&& write) {
        if (!on || !running) {
            if (wasRunning_ && on)
                write(0, kMidiStop, 0, 0);
            wasRunning_ = false;
            return;
        }
        const double perQuarter = sampleRate * 60.0 / tempo;
        double q = hostQuarters.value_or(wasRunning_ ? expected_ : 0.0);
        const bool jumped =
            wasRunning_ && hostQuarters && std::abs(*hostQuarters - expected_) * kClocksPerQuarter > 0.5;
        if (!wasRunning_ || jumped) {
            if (jumped)
                write(0, kMidiStop, 0, 0);
            if (q < 1e-9 && q > -1e-9 && !jumped) {
                write(0, kMidiStart, 0, 0);
            } else {
                const auto sixteenths = static_cast<int>(std::max(0.0, std::floor(q * 4.0 + 1e-9))) & 0x3FFF;
                write(0, kMidiSongPosition, static_cast<uint8_t>(sixteenths & 0x7F),
                      static_cast<uint8_t>(sixteenths >> 7));
                write(0, kMidiContinue, 0, 0);
            }
        }
        // Clocks fall on every 24th of a quarter note from the block's place.
        for (double n = std::ceil(q * kClocksPerQuarter - 1e-6);; n += 1.0) {
            const double at = (n / kClocksPerQuarter - q) * perQuarter;
            const auto offset = static_cast<int>(std::ceil(at - 1e-6));
            if (offset >= length)
                break;
            write(std::max(0, offset), kMidiClock, 0, 0);
        }
        expected_ = q + length / perQuarter;
        wasRunning_ = true;
    }

  private:
    bool wasRunning_ = false;
    double expected_ = 0.0;
};

// Follows a MIDI clock coming in: start, continue and stop, the song
// position, and the tempo from the spacing of the last quarter note's
// clocks. Gives the sequencer its place at the start of each block as a
// host would. A clock that stops coming for four clocks' time (a tenth of a
// second at least) is taken as gone. Audio thread only.
class MidiClockFollower {
  public:
    struct Position {
        bool playing;
        double tempo; // 0 until two clocks came
        double ppq;
    };

    // The start of a block at its first sample, counted from any origin.
    void beginBlock(int64_t blockStart, double sampleRate);
    // Each system message of the block's input, in order.
    void take(int offset, uint8_t status, uint8_t data1, uint8_t data2);
    // Where the clock puts the block's start, at fallbackTempo until the
    // clock's own is known; nothing before any clock came, or once it
    // stopped coming.
    // Once a block, after the block's messages.
    std::optional<Position> position(double fallbackTempo);
    void reset();

  private:
    double meanInterval() const;
    double quartersAtClock() const {
        return songPosition_ / 4.0 + static_cast<double>(clocks_ - 1) / kClocksPerQuarter;
    }

    static constexpr int kWindow = kClocksPerQuarter;
    double sampleRate_ = 44100.0;
    int64_t blockStart_ = 0;
    bool playing_ = false;
    bool waitingForFirstClock_ = false;
    int songPosition_ = 0; // sixteenths where the next start or continue begins
    int64_t clocks_ = 0;   // since the last start or continue
    int64_t lastClock_ = 0;
    int64_t lastHeard_ = 0; // the last clock, start, continue or stop
    double lastClockQuarters_ = 0.0;
    int64_t firstClockInBlock_ = -1;
    double firstClockInBlockQuarters_ = 0.0;
    bool heard_ = false;
    bool clockSeen_ = false;
    // What the last block was given.
    bool following_ = false;
    double givenPpq_ = 0.0;
    double givenTempo_ = 120.0;
    int64_t givenAt_ = 0;
    std::array<int64_t, kWindow> intervals_{};
    int intervalCount_ = 0;
    int intervalNext_ = 0;
};

} // namespace korvo
