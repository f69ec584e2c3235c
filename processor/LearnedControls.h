#pragma once

#include "LearnMapStore.h"
#include "MidiLearnPlayer.h"
#include "ParameterTable.h"
#include "TapTempo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace halden {

// MIDI learn between the message thread and the audio thread. The message
// thread arms a target, edits the map and takes what the audio thread left;
// the audio thread plays the map, or, while a target is armed, makes the
// first controller or note that comes its source. The audio thread neither
// waits nor allocates: the map comes through the store's published words,
// and what must reach the message thread (a parameter's new value for the
// host to see, a press of a button that edits the pattern) waits in fixed
// slots and a fixed ring.
class LearnedControls {
  public:
    // What the message thread carries out.
    class Handler {
      public:
        virtual ~Handler() = default;
        // A learned knob or switch moved the parameter of that row; hold is
        // the number tellParameter() was given.
        virtual void learnedParameter(int row, int value, uint32_t hold) = 0;
        // A learned button: play, stop, fill, tap (value: the tempo), kit
        // previous and next, solo (index: the voice); or a learned knob
        // that is no parameter: tempo, swing or accent (value: its whole
        // steps from the lowest).
        virtual void learnedAction(korvo::LearnAction action, int index, double value) = 0;
    };

    // Message thread.
    // Arms a target by name (the next controller or note that comes is
    // learned for it); "" disarms. False for a name that is no target.
    bool arm(const std::string& target);
    std::string armedTarget() const;
    korvo::MidiLearnMap map() const { return store_.copy(); }
    void setMap(const korvo::MidiLearnMap& map);
    bool remove(int index);
    void clear();
    // A mapping's input where it fits its number; false otherwise.
    bool setInput(int index, korvo::LearnInput input);
    // Moves on with every change of the map and of the armed target.
    uint64_t revision() const { return store_.revision() + armings_.load(std::memory_order_relaxed); }
    // Whether anything is learned or being learned.
    bool active() const;
    // Learns what the audio thread caught for the armed target, and hands
    // what it left to the handler. Returns whether the map changed.
    bool drain(Handler& handler);

    // Audio thread.
    // Takes a newly published map.
    void beginBlock();
    // One short MIDI message at `seconds` on the audio clock. True when it
    // was learned or a learned control took it: it is then not played.
    bool take(const uint8_t* data, int size, double seconds, korvo::LearnSink& sink);
    // A learned parameter's value, and the number of its hold, for the
    // message thread to tell the host.
    void tellParameter(int row, int value, uint32_t hold);
    // A knob that is no parameter (tempo, swing, accent) moved: the value
    // is held for reading until the message thread has set it.
    void holdKnob(korvo::LearnAction action, int value);
    // The held value of such a knob, or nothing once it was set.
    std::optional<int> heldKnob(korvo::LearnAction action) const;
    // A button for the message thread to press. A tap is timed by the
    // message take() was given, and passed on with its tempo from the
    // second tap on.
    void queueAction(korvo::LearnAction action, int index, double value = 0.0);

  private:
    korvo::LearnMapStore store_;
    // The armed target as action << 8 | index, or -1.
    std::atomic<int32_t> armed_{-1};
    std::atomic<uint64_t> armings_{0};
    // What the armed target caught: kCaught | target << 12 | note << 11 |
    // channel << 7 | number; 0 when nothing.
    std::atomic<uint32_t> caught_{0};

    // Audio thread's own.
    korvo::MidiLearnPlayer player_;
    uint64_t seen_ = 0;
    korvo::TapTempo taps_;
    double tapSeconds_ = 0.0;

    // A parameter's latest learned value and hold (value << 32 | hold),
    // flagged by row in the bit masks.
    std::array<std::atomic<uint64_t>, korvo::kNumHostParameters> values_{};
    std::array<std::atomic<uint64_t>, (korvo::kNumHostParameters + 63) / 64> changed_{};
    // Buttons: a single-producer, single-consumer ring of action << 40 |
    // index << 32 | the float bits of a tempo. Full, it drops the newest.
    // The knobs that are no parameters, in the order of their actions:
    // held value and hold number on the audio thread, the latest (value <<
    // 32 | hold) for the message thread, and the hold it last set.
    static constexpr size_t kKnobs = 3;
    std::array<int, kKnobs> knobHeld_{};
    std::array<uint32_t, kKnobs> knobHolds_{};
    std::array<std::atomic<uint64_t>, kKnobs> knobValues_{};
    std::atomic<uint32_t> knobsChanged_{0};
    std::array<std::atomic<uint32_t>, kKnobs> knobDelivered_{};
    static constexpr size_t kRing = 256;
    std::array<std::atomic<uint64_t>, kRing> ring_{};
    std::atomic<uint32_t> ringHead_{0}, ringTail_{0};
};

} // namespace halden
