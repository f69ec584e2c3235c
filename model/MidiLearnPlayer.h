#pragma once

#include "MidiLearn.h"

#include <array>
#include <cstdint>

namespace korvo {

// What a learned control does for the processor to carry out: a
// parameter's new whole value (by its row), a knob's that is no parameter
// (tempo, swing, accent), a pad's velocity, or a press of another button.
struct LearnEffect {
    LearnAction action = LearnAction::parameter;
    uint8_t index = 0;
    int value = 0;
};

// Where the player reads the parameters and leaves its effects.
class LearnSink {
  public:
    virtual ~LearnSink() = default;
    // A knob's whole value now, 0..highestValueOf(target): for a
    // parameter 0..127, a choice's index, 0 or 1.
    virtual int current(const LearnTarget& target) const = 0;
    virtual void apply(const LearnEffect& effect) = 0;
};

// Plays the learned controls from incoming MIDI on the audio thread, with
// no storage of its own beyond the map and a few numbers per control.
// Absolute controllers pick a knob up: it follows only once the controller
// has met or passed its value, and again after anything else moved it.
// Relative encoders move from the value as it is. A switch is pressed by a
// note-on, by a controller rising to 64 or more, or by an encoder turned up.
class MidiLearnPlayer {
  public:
    // Starts every control afresh.
    void setMap(const MidiLearnMap& map);
    const MidiLearnMap& map() const { return map_; }

    // One short message; true when a learned control took it (it is then
    // not played as a note).
    bool take(uint8_t status, uint8_t data1, uint8_t data2, LearnSink& sink);

  private:
    struct Place {
        int lastMapped = -1; // the controller's last place in the control's values
        int lastSet = -1;    // the value it last gave the control
        bool engaged = false;
        bool high = false; // a switch's controller at 64 or more
        uint8_t coarse = 0;
    };

    void press(size_t i, int velocity, LearnSink& sink);
    void absolute(size_t i, int value, int top, LearnSink& sink);
    void relative(size_t i, int delta, LearnSink& sink);
    void controller(size_t i, int value, int top, int delta, bool isRelative, LearnSink& sink);

    MidiLearnMap map_;
    std::array<Place, kMaxMappings> places_{};
};

} // namespace korvo
