/*
 * Matches each incoming message against every learned control and turns it into presses or new
 * values for the sink. A controller message goes on according to its target: switches are pressed
 * on a rise, knobs are set absolutely with pick-up or moved relatively. Knob values are read from
 * the sink each time, so changes made elsewhere are noticed. The state kept for each control sits
 * at the same index as its mapping, so the two are replaced together.
 */
#include "MidiLearnPlayer.h"

#include "ParameterTable.h"

#include <algorithm>

namespace korvo {

namespace {

constexpr int k7Bit = 127;
constexpr int k14Bit = 16383;

// Toggle parameters count as knobs here although isSwitchTarget() calls them switches: press()
// must read their value to flip it.
bool isKnobAction(LearnAction action) {
    return action == LearnAction::parameter || action == LearnAction::tempo || action == LearnAction::swing ||
           action == LearnAction::accent;
}

} // namespace

void MidiLearnPlayer::setMap(const MidiLearnMap& map) {
    map_ = map;
    places_.fill(Place{});
}

bool MidiLearnPlayer::take(uint8_t status, uint8_t data1, uint8_t data2, LearnSink& sink) {
    const int type = status & 0xF0;
    const int channel = status & 0x0F;
    // A note-on with velocity 0 is a note-off in MIDI.
    const bool noteOn = type == 0x90 && data2 > 0;
    const bool noteOff = type == 0x80 || (type == 0x90 && data2 == 0);
    const bool isController = type == 0xB0;
    if (!noteOn && !noteOff && !isController)
        return false;
    bool taken = false;
    for (size_t i = 0; i < static_cast<size_t>(map_.count); ++i) {
        const auto& m = map_.mappings[i];
        if (m.channel != channel)
            continue;
        if (m.input == LearnInput::note) {
            if (!isController && m.number == data1) {
                // The note-off is taken too, though it presses nothing, so the caller sees both
                // halves of the note as used.
                taken = true;
                if (noteOn)
                    press(i, data2, sink);
            }
            continue;
        }
        if (!isController)
            continue;
        switch (m.input) {
        case LearnInput::controller14:
            if (data1 == m.number) {
                // Kept for the fine message that may follow. Coarse 64 gives 8192 at once, and
                // fine 5 after it gives 8197.
                places_[i].coarse = data2;
                controller(i, data2 << 7, k14Bit, 0, false, sink);
            } else if (data1 == m.number + 32) {
                controller(i, (places_[i].coarse << 7) | data2, k14Bit, 0, false, sink);
            } else {
                // Goes on to the next mapping, past the line that marks the message as taken.
                continue;
            }
            break;
        case LearnInput::controller:
            if (data1 != m.number)
                continue;
            controller(i, data2, k7Bit, 0, false, sink);
            break;
        case LearnInput::relativeTwos:
            if (data1 != m.number)
                continue;
            controller(i, 0, 0, data2 < 64 ? data2 : data2 - 128, true, sink);
            break;
        case LearnInput::relativeOffset:
            if (data1 != m.number)
                continue;
            // 64 is no movement: 65 gives +1 and 63 gives -1.
            controller(i, 0, 0, data2 - 64, true, sink);
            break;
        case LearnInput::note: break;
        }
        taken = true;
    }
    return taken;
}

void MidiLearnPlayer::controller(size_t i, int value, int top, int delta, bool isRelative, LearnSink& sink) {
    const auto& target = map_.mappings[i].target;
    if (isSwitchTarget(target)) {
        auto& place = places_[i];
        // The middle is the same for both sizes: 64 of 127 and 8192 of 16383 are the first high
        // values.
        const bool high = isRelative ? delta > 0 : value * 2 > top;
        // An absolute controller presses once per rise and must fall below the middle before it
        // can press again; an encoder presses on each upward message.
        if (high && (isRelative || !place.high))
            press(i, k7Bit, sink);
        place.high = high;
        return;
    }
    if (!isKnobAction(target.action))
        return;
    if (isRelative)
        relative(i, delta, sink);
    else
        absolute(i, value, top, sink);
}

void MidiLearnPlayer::press(size_t i, int velocity, LearnSink& sink) {
    const auto& target = map_.mappings[i].target;
    if (!isKnobAction(target.action)) {
        // Only a pad uses the velocity; when a controller presses it, that is 127.
        sink.apply({target.action, target.index, target.action == LearnAction::pad ? velocity : 0});
        return;
    }
    const int current = sink.current(target);
    const int highest = highestValueOf(target);
    const auto kind = target.action == LearnAction::parameter ? kParameters[target.index].kind : ParameterKind::integer;
    int next = 0;
    switch (kind) {
    case ParameterKind::toggle: next = current >= 1 ? 0 : 1; break;
    case ParameterKind::choice: next = current >= highest ? 0 : current + 1; break;
    // A note throws a whole-number knob between its ends: with a highest of 270, 135 goes to 270
    // and 136 goes to 0.
    case ParameterKind::integer: next = current * 2 > highest ? 0 : highest; break;
    }
    sink.apply({target.action, target.index, next});
    places_[i].lastSet = next;
}

void MidiLearnPlayer::absolute(size_t i, int value, int top, LearnSink& sink) {
    const auto& target = map_.mappings[i].target;
    auto& place = places_[i];
    const int highest = highestValueOf(target);
    // Rounds to the nearest step, with both ends reached exactly: 64 of 127 on a knob of 25 steps
    // is (1600 + 63) / 127 = 13.
    const int mapped = (value * highest + top / 2) / top;
    const int current = sink.current(target);
    if (place.engaged && place.lastSet != current)
        place.engaged = false; // something else moved it: pick it up again
    // Picked up when the controller lands on the value or its last two places lie on either side
    // of it: with the value at 50, going from 40 to 60 takes hold and sets 60. The first message
    // has no earlier place, so it must land exactly.
    if (!place.engaged)
        place.engaged = mapped == current || (place.lastMapped >= 0 && place.lastMapped != current &&
                                              (place.lastMapped < current) != (mapped < current));
    // Stored even while not engaged, or a later pass over the value could not be seen.
    place.lastMapped = mapped;
    if (!place.engaged)
        return;
    if (mapped != current)
        sink.apply({target.action, target.index, mapped});
    place.lastSet = mapped;
}

void MidiLearnPlayer::relative(size_t i, int delta, LearnSink& sink) {
    const auto& target = map_.mappings[i].target;
    const int current = sink.current(target);
    // Turning past an end is not saved up: 120 + 10 stops at 127, and one step back gives 126.
    const int next = std::clamp(current + delta, 0, highestValueOf(target));
    if (next != current)
        sink.apply({target.action, target.index, next});
    places_[i].lastSet = next;
}

} // namespace korvo
