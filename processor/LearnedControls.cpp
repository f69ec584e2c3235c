/*
 * Passes learned MIDI controls between the audio thread and the message thread. The audio thread
 * calls beginBlock() for the newest map, then take() per message, which either catches a source
 * for the armed target or lets the player drive the sink. Work for the message thread is left in
 * atomics: the latest value of a parameter or knob, flagged by a bit, and button presses in order
 * in a ring. drain() collects it all, and a delivered hold number tells the audio thread when a
 * held knob value can be let go.
 */
#include "LearnedControls.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace halden {

namespace {

// Lies above the packed fields, so a catch is non-zero even when target, channel and number are
// all 0; drain() takes 0 for nothing caught.
constexpr uint32_t kCaught = 1u << 31;

// Action 2 with index 5 packs to 0x205. The result is not negative, which leaves -1 free for
// nothing armed.
int32_t packTarget(const korvo::LearnTarget& target) {
    return static_cast<int32_t>(static_cast<uint32_t>(target.action) << 8 | target.index);
}

// A knob that is no parameter, as its place among them.
size_t knobOf(korvo::LearnAction action) {
    // An action before tempo gives a negative difference that wraps to a huge size_t, so one
    // comparison with kKnobs turns away both sides.
    return static_cast<size_t>(static_cast<int>(action) - static_cast<int>(korvo::LearnAction::tempo));
}

// Four bits of action are read, matching the twelve target bits of the caught word, so actions
// must stay below 16.
korvo::LearnTarget unpackTarget(uint32_t packed) {
    return {static_cast<korvo::LearnAction>((packed >> 8) & 0x0F), static_cast<uint8_t>(packed & 0xFF)};
}

} // namespace

bool LearnedControls::arm(const std::string& target) {
    int32_t packed = -1;
    if (!target.empty()) {
        const auto parsed = korvo::parseLearnTarget(target);
        // The target is tried in a sample note mapping, so a name that parses but makes no valid
        // mapping is refused as well.
        if (!parsed || !korvo::isValidMapping({0, korvo::LearnInput::note, 1, *parsed}))
            return false;
        packed = packTarget(*parsed);
    }
    // Arming the same target again leaves the revision alone.
    if (armed_.exchange(packed) != packed)
        armings_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

std::string LearnedControls::armedTarget() const {
    const int32_t packed = armed_.load();
    return packed < 0 ? std::string() : korvo::learnTargetName(unpackTarget(static_cast<uint32_t>(packed)));
}

void LearnedControls::setMap(const korvo::MidiLearnMap& map) {
    store_.edit([&map](korvo::MidiLearnMap& m) { m = map; });
}

bool LearnedControls::remove(int index) {
    return store_.edit([index](korvo::MidiLearnMap& m) { return m.remove(index); });
}

void LearnedControls::clear() {
    store_.edit([](korvo::MidiLearnMap& m) { m.clear(); });
}

bool LearnedControls::setInput(int index, korvo::LearnInput input) {
    return store_.edit([index, input](korvo::MidiLearnMap& m) {
        if (index < 0 || index >= m.count)
            return false;
        auto& mapping = m.mappings[static_cast<size_t>(index)];
        if (!korvo::inputFits(input, mapping.input == korvo::LearnInput::note, mapping.number))
            return false;
        auto changed = mapping;
        changed.input = input;
        // A 14-bit pair also takes the fine controller, from whatever had it.
        const auto kept = mapping;
        // Taken out first, so that learn() does not meet the old form of the same mapping; if the
        // new form is refused, the old one is learned again.
        m.remove(index);
        if (!m.learn(changed)) {
            m.learn(kept);
            return false;
        }
        // Back in its place in the list.
        const int place = std::min(index, m.count - 1);
        // Moves the last mapping to its place and shifts the others back by one: with four
        // mappings and place 1, the order 0 1 2 3 becomes 0 3 1 2.
        std::rotate(m.mappings.begin() + place, m.mappings.begin() + m.count - 1, m.mappings.begin() + m.count);
        return true;
    });
}

bool LearnedControls::active() const { return armed_.load() >= 0 || store_.copy().count > 0; }

bool LearnedControls::drain(Handler& handler) {
    bool learned = false;
    if (const uint32_t caught = caught_.exchange(0); caught != 0) {
        const bool isNote = ((caught >> 11) & 1u) != 0;
        const korvo::MidiMapping mapping{static_cast<uint8_t>((caught >> 7) & 0x0F),
                                         isNote ? korvo::LearnInput::note : korvo::LearnInput::controller,
                                         static_cast<uint8_t>(caught & 0x7F), unpackTarget((caught >> 12) & 0xFFF)};
        if (korvo::isValidMapping(mapping))
            learned = store_.edit([&mapping](korvo::MidiLearnMap& m) { return m.learn(mapping); });
        // take() disarmed the target without counting it, so the revision moves here, even when
        // the mapping was refused.
        armings_.fetch_add(1, std::memory_order_relaxed);
    }
    for (size_t word = 0; word < changed_.size(); ++word) {
        // The flags are cleared before the values are read. A value stored in between sets its bit
        // again and is handed over next time, so the latest is not lost. Bit 3 of word 1 is row
        // 67.
        for (uint64_t bits = changed_[word].exchange(0, std::memory_order_acquire); bits != 0; bits &= bits - 1) {
            const auto row = word * 64 + static_cast<size_t>(std::countr_zero(bits));
            const uint64_t value = values_[row].load(std::memory_order_relaxed);
            handler.learnedParameter(static_cast<int>(row), static_cast<int>(value >> 32),
                                     static_cast<uint32_t>(value & 0xFFFFFFFFu));
        }
    }
    for (uint32_t bits = knobsChanged_.exchange(0, std::memory_order_acquire); bits != 0; bits &= bits - 1) {
        const auto knob = static_cast<size_t>(std::countr_zero(bits));
        const uint64_t value = knobValues_[knob].load(std::memory_order_relaxed);
        handler.learnedAction(static_cast<korvo::LearnAction>(static_cast<int>(korvo::LearnAction::tempo) + knob), 0,
                              static_cast<double>(value >> 32));
        // Stored only after the handler has set the knob; until then heldKnob() goes on answering
        // with the held value.
        knobDelivered_[knob].store(static_cast<uint32_t>(value & 0xFFFFFFFFu), std::memory_order_release);
    }
    for (uint32_t tail = ringTail_.load(std::memory_order_relaxed); tail != ringHead_.load(std::memory_order_acquire);
         ++tail) {
        const uint64_t entry = ring_[tail % kRing].load(std::memory_order_relaxed);
        // The entry is already copied, so its slot is given back before the handler runs.
        ringTail_.store(tail + 1, std::memory_order_release);
        handler.learnedAction(static_cast<korvo::LearnAction>((entry >> 40) & 0xFF),
                              static_cast<int>((entry >> 32) & 0xFF),
                              std::bit_cast<float>(static_cast<uint32_t>(entry & 0xFFFFFFFFu)));
    }
    return learned;
}

void LearnedControls::beginBlock() {
    korvo::MidiLearnMap map;
    // Without a new snapshot the player keeps the map it has.
    if (store_.trySnapshot(map, seen_))
        player_.setMap(map);
}

bool LearnedControls::take(const uint8_t* data, int size, double seconds, korvo::LearnSink& sink) {
    if (size < 2 || size > 3)
        return false;
    const uint8_t status = data[0];
    const uint8_t data1 = data[1];
    const uint8_t data2 = size == 3 ? data[2] : 0;
    if (int32_t armed = armed_.load(std::memory_order_relaxed); armed >= 0) {
        // A note-on with velocity 0 is a note-off in MIDI, so letting go of a key is not caught as
        // a source.
        const bool noteOn = (status & 0xF0) == 0x90 && data2 > 0;
        const bool controller =
            (status & 0xF0) == 0xB0 && korvo::inputFits(korvo::LearnInput::controller, false, data1);
        // The exchange fails if the message thread armed another target or disarmed since the
        // load; the message then goes to the player as usual.
        if ((noteOn || controller) && armed_.compare_exchange_strong(armed, -1)) {
            // Controller 7 on channel 0 for target 0x205 gives 0x80205007.
            caught_.store(kCaught | static_cast<uint32_t>(armed) << 12 | (noteOn ? 1u : 0u) << 11 |
                              static_cast<uint32_t>(status & 0x0F) << 7 | data1,
                          std::memory_order_release);
            return true;
        }
    }
    // Kept for queueAction(), which the sink can call from within the player and which is given no
    // time itself.
    tapSeconds_ = seconds;
    return player_.take(status, data1, data2, sink);
}

void LearnedControls::tellParameter(int row, int value, uint32_t hold) {
    if (row < 0 || row >= korvo::kNumHostParameters || value < 0)
        return;
    const auto r = static_cast<size_t>(row);
    // The value goes in before its flag is released, so whoever sees the bit also sees this value
    // or a later one.
    values_[r].store(static_cast<uint64_t>(value) << 32 | hold, std::memory_order_relaxed);
    changed_[r / 64].fetch_or(uint64_t{1} << (r % 64), std::memory_order_release);
}

void LearnedControls::holdKnob(korvo::LearnAction action, int value) {
    const size_t knob = knobOf(action);
    if (knob >= kKnobs || value < 0)
        return;
    knobHeld_[knob] = value;
    const uint32_t hold = ++knobHolds_[knob];
    knobValues_[knob].store(static_cast<uint64_t>(value) << 32 | hold, std::memory_order_relaxed);
    knobsChanged_.fetch_or(1u << knob, std::memory_order_release);
}

std::optional<int> LearnedControls::heldKnob(korvo::LearnAction action) const {
    const size_t knob = knobOf(action);
    // Equal numbers mean that the last move has been set. A further move raises the hold number,
    // and the knob is held again; both start at 0, when nothing is held.
    if (knob >= kKnobs || knobDelivered_[knob].load(std::memory_order_acquire) == knobHolds_[knob])
        return std::nullopt;
    return knobHeld_[knob];
}

void LearnedControls::queueAction(korvo::LearnAction action, int index, double value) {
    if (action == korvo::LearnAction::tap) {
        const auto tempo = taps_.tap(tapSeconds_);
        if (!tempo)
            return;
        value = *tempo;
    }
    const uint32_t head = ringHead_.load(std::memory_order_relaxed);
    // Head and tail count on without being reduced to the ring size, so their unsigned difference
    // is the number waiting, even after they overflow. Head 260 and tail 4 mean 256 waiting, and
    // the press is dropped.
    if (head - ringTail_.load(std::memory_order_acquire) >= kRing)
        return;
    ring_[head % kRing].store(static_cast<uint64_t>(action) << 40 | static_cast<uint64_t>(index & 0xFF) << 32 |
                                  std::bit_cast<uint32_t>(static_cast<float>(value)),
                              std::memory_order_relaxed);
    // Released after the slot is written, so drain() does not read an unfinished entry.
    ringHead_.store(head + 1, std::memory_order_release);
}

} // namespace halden
