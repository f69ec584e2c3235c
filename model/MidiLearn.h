#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvo {

// How a learned control reads its MIDI: a controller's value (7 bits, or
// 14 bits from controller n and its fine partner n + 32), a relative
// encoder in one of its two common encodings, or a note.
enum class LearnInput : uint8_t {
    controller,     // "cc": 0..127 across the control's range
    controller14,   // "cc14": controllers 0..31 with 32..63 as their fine part
    relativeTwos,   // "rel2": 1..63 up, 127..65 down (two's complement)
    relativeOffset, // "rel64": 65..127 up, 63..1 down (offset by 64)
    note,           // "note": a note-on presses
};

// What a learned control does: sets a parameter of the parameter table (by
// its row) or presses one of the panel's buttons.
enum class LearnAction : uint8_t {
    parameter,
    play, // starts when stopped, stops when playing
    stop,
    fill,
    tap, // tap tempo
    kitPrevious,
    kitNext,
    solo, // index: the voice
    pad,  // index: the voice
    // The sequencer's knobs that are no parameters, as whole steps from
    // their lowest: the tempo in BPM from 30, the swing in percent from 50,
    // the accent amount in percent.
    tempo,
    swing,
    accent,
    pattern, // index: the pattern of the bank, 0-15
};

// How many steps a knob that is no parameter has.
inline constexpr int kTempoSteps = 270;  // 30..300 BPM
inline constexpr int kSwingSteps = 25;   // 50..75 %
inline constexpr int kAccentSteps = 100; // 0..100 %

struct LearnTarget {
    LearnAction action = LearnAction::parameter;
    uint8_t index = 0; // the parameter's row, or the voice; 0 otherwise

    bool operator==(const LearnTarget&) const = default;
};

// One learned control: its MIDI channel (0..15), input and controller or
// note number, and its target.
struct MidiMapping {
    uint8_t channel = 0;
    LearnInput input = LearnInput::controller;
    uint8_t number = 0;
    LearnTarget target;

    bool operator==(const MidiMapping&) const = default;
    // The same MIDI reaches both: a controller mapping and a 14-bit one on
    // the same channel share their controllers.
    bool sharesSourceWith(const MidiMapping& other) const;
};

inline constexpr int kMaxMappings = 128;

// Every learned control, in the order they were learned.
struct MidiLearnMap {
    std::array<MidiMapping, kMaxMappings> mappings{};
    int count = 0;

    bool operator==(const MidiLearnMap& other) const;

    // Adds a mapping in place of every one it shares a source or its target
    // with; false (nothing changed) when the map is full.
    bool learn(const MidiMapping& mapping);
    bool remove(int index);
    void clear() { count = 0; }
};

// The target's text form: a parameter's ID ("bd_tune", "mute_sd",
// "fill_every"), "play", "stop", "fill", "tap", "kit_prev", "kit_next",
// "tempo", "swing", "accent", "solo_" or "pad_" and a voice's ID. The "fill" parameter is the "fill"
// action: a learned fill presses the fill button.
std::optional<LearnTarget> parseLearnTarget(std::string_view text);
std::string learnTargetName(const LearnTarget& target);
// Whether the target is a button (pressed by a note or a controller's rise
// past the middle) rather than a knob.
bool isSwitchTarget(const LearnTarget& target);
// The highest whole value a knob target takes (its lowest is 0): 127, a
// choice's last index or 1 for a parameter, the steps of the others.
int highestValueOf(const LearnTarget& target);

std::optional<LearnInput> parseLearnInput(std::string_view text);
std::string_view learnInputName(LearnInput input);
// Whether a mapping can read its number with that input: notes only as
// notes, controllers 0..119 with the others (14 bits only for 0..31).
bool inputFits(LearnInput input, bool isNote, int number);
// Checks everything a mapping holds; a loaded one must pass.
bool isValidMapping(const MidiMapping& mapping);

} // namespace korvo
