/*
 * Keeps the list of learned controls free of clashes, turns their targets and inputs into text and
 * back, and judges whether a mapping can be used. Learning and removing keep the entries packed at
 * the front of a fixed array, with the count as the only mark of where they end. A parameter
 * target is just a row of the parameter table, and a solo or pad target an index into the voice
 * IDs. Learning does not validate what it is given, so the validity check is a separate call to
 * make first.
 */
#include "MidiLearn.h"

#include "ParameterTable.h"
#include "Voices.h"

#include <algorithm>
#include <string>

namespace korvo {

namespace {

constexpr std::array<std::pair<std::string_view, LearnAction>, 9> kButtons = {{
    {"play", LearnAction::play},
    {"stop", LearnAction::stop},
    {"fill", LearnAction::fill},
    {"tap", LearnAction::tap},
    {"kit_prev", LearnAction::kitPrevious},
    {"kit_next", LearnAction::kitNext},
    {"tempo", LearnAction::tempo},
    {"swing", LearnAction::swing},
    {"accent", LearnAction::accent},
}};

// The position is the LearnInput value: parseLearnInput() casts the index and learnInputName()
// looks up by the enum, so the order must follow the enum. The size is also isValidMapping()'s
// limit for inputs.
constexpr std::array<std::string_view, 5> kInputNames = {"cc", "cc14", "rel2", "rel64", "note"};

std::optional<int> voiceOf(std::string_view id) {
    for (size_t v = 0; v < kVoiceIds.size(); ++v)
        if (kVoiceIds[v] == id)
            return static_cast<int>(v);
    return std::nullopt;
}

bool sameSource(const MidiMapping& a, const MidiMapping& b) {
    // Notes and controllers are numbered separately, so note 36 and controller 36 do not clash.
    if (a.channel != b.channel || (a.input == LearnInput::note) != (b.input == LearnInput::note))
        return false;
    if (a.number == b.number)
        return true;
    // A 14-bit mapping also takes its fine controller.
    const auto fine = [](const MidiMapping& m) { return m.input == LearnInput::controller14 ? m.number + 32 : -1; };
    // Controller 7 in 14 bits has 39 as its fine part, so it clashes with a plain mapping of 39.
    // The -1 of the other inputs can't equal a number, which is unsigned.
    return fine(a) == b.number || fine(b) == a.number;
}

} // namespace

bool MidiMapping::sharesSourceWith(const MidiMapping& other) const { return sameSource(*this, other); }

bool MidiLearnMap::operator==(const MidiLearnMap& other) const {
    // Slots past count can still hold dropped mappings, so comparing the whole arrays would tell
    // equal maps apart.
    return count == other.count && std::equal(mappings.begin(), mappings.begin() + count, other.mappings.begin());
}

// Compacts in place: kept never runs ahead of i, so entries only move down over ones already read.
bool MidiLearnMap::learn(const MidiMapping& mapping) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const auto& m = mappings[static_cast<size_t>(i)];
        if (!m.sharesSourceWith(mapping) && !(m.target == mapping.target))
            mappings[static_cast<size_t>(kept++)] = m;
    }
    // Still full means that nothing was dropped and each entry was written onto itself, so the map
    // is unchanged. With 128 entries and one clash, kept is 127 and the new mapping fits.
    if (kept == kMaxMappings)
        return false;
    count = kept;
    mappings[static_cast<size_t>(count++)] = mapping;
    return true;
}

bool MidiLearnMap::remove(int index) {
    if (index < 0 || index >= count)
        return false;
    // Closes the gap so that the others keep their order; for the last entry nothing is copied.
    std::copy(mappings.begin() + index + 1, mappings.begin() + count, mappings.begin() + index);
    --count;
    return true;
}

std::optional<LearnTarget> parseLearnTarget(std::string_view text) {
    // Buttons are looked up before the parameter table, which is what makes "fill" the button and
    // not a row.
    for (const auto& [name, action] : kButtons)
        if (text == name)
            return LearnTarget{action, 0};
    for (const auto& [prefix, action] : {std::pair{std::string_view("solo_"), LearnAction::solo},
                                         std::pair{std::string_view("pad_"), LearnAction::pad}})
        if (text.starts_with(prefix))
            if (const auto voice = voiceOf(text.substr(prefix.size())))
                return LearnTarget{action, static_cast<uint8_t>(*voice)};
    // "pattern_1" to "pattern_16".
    if (text.starts_with("pattern_")) {
        const auto digits = text.substr(8);
        // At most two digits and no leading zero, so std::stoi can't throw and each pattern has
        // one spelling: "pattern_16" gives index 15, while "pattern_01" and "pattern_17" give
        // nothing.
        const bool whole = !digits.empty() && digits.size() <= 2 && digits[0] != '0' &&
                           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int n = whole ? std::stoi(std::string(digits)) : 0;
        if (n >= 1 && n <= 16)
            return LearnTarget{LearnAction::pattern, static_cast<uint8_t>(n - 1)};
        return std::nullopt;
    }
    for (size_t row = 0; row < kParameters.size(); ++row)
        if (kParameters[row].id == text)
            return LearnTarget{LearnAction::parameter, static_cast<uint8_t>(row)};
    return std::nullopt;
}

std::string learnTargetName(const LearnTarget& target) {
    switch (target.action) {
    case LearnAction::parameter:
        return target.index < kParameters.size() ? std::string(kParameters[target.index].id) : std::string();
    // The remainder keeps a large index inside the voice IDs, as it does for pads and patterns
    // below; a parameter's row is checked instead and gives an empty name.
    case LearnAction::solo: return "solo_" + std::string(kVoiceIds[target.index % kNumVoices]);
    case LearnAction::pad: return "pad_" + std::string(kVoiceIds[target.index % kNumVoices]);
    case LearnAction::pattern: return "pattern_" + std::to_string(target.index % 16 + 1);
    default: break;
    }
    for (const auto& [name, action] : kButtons)
        if (action == target.action)
            return std::string(name);
    return {};
}

bool isSwitchTarget(const LearnTarget& target) {
    switch (target.action) {
    case LearnAction::parameter:
        return target.index < kParameters.size() && kParameters[target.index].kind == ParameterKind::toggle;
    case LearnAction::tempo:
    case LearnAction::swing:
    case LearnAction::accent: return false;
    default: return true;
    }
}

int highestValueOf(const LearnTarget& target) {
    switch (target.action) {
    case LearnAction::parameter:
        return target.index < kParameters.size() ? kParameters[target.index].highestValue() : 0;
    case LearnAction::tempo: return kTempoSteps;
    case LearnAction::swing: return kSwingSteps;
    case LearnAction::accent: return kAccentSteps;
    default: return 1;
    }
}

std::optional<LearnInput> parseLearnInput(std::string_view text) {
    for (size_t i = 0; i < kInputNames.size(); ++i)
        if (kInputNames[i] == text)
            return static_cast<LearnInput>(i);
    return std::nullopt;
}

std::string_view learnInputName(LearnInput input) { return kInputNames[static_cast<size_t>(input)]; }

bool inputFits(LearnInput input, bool isNote, int number) {
    if (number < 0 || number > 127)
        return false;
    if (isNote)
        return input == LearnInput::note;
    // Bank select (0 and 32) picks the kit list and 120 on are channel mode
    // messages: none of them is learned.
    if (input == LearnInput::note || number == 0 || number == 32 || number >= 120)
        return false;
    // The fine partner lies 32 above, so 31 with 63 is the last pair.
    return input != LearnInput::controller14 || number < 32;
}

bool isValidMapping(const MidiMapping& m) {
    // The note flag comes from the input itself, so inputFits() tests only the number here.
    if (m.channel > 15 || static_cast<size_t>(m.input) >= kInputNames.size() ||
        !inputFits(m.input, m.input == LearnInput::note, m.number))
        return false;
    switch (m.target.action) {
    case LearnAction::parameter:
        // The "fill" parameter is learned as the fill button.
        return m.target.index < kParameters.size() && kParameters[m.target.index].id != "fill";
    case LearnAction::solo:
    case LearnAction::pad: return m.target.index < kNumVoices;
    case LearnAction::pattern: return m.target.index < 16;
    // These use no index. It must be 0 because targets are compared with it: two "play" targets
    // with different indexes would count as different, and learn() would keep both.
    case LearnAction::play:
    case LearnAction::stop:
    case LearnAction::fill:
    case LearnAction::tap:
    case LearnAction::kitPrevious:
    case LearnAction::kitNext:
    case LearnAction::tempo:
    case LearnAction::swing:
    case LearnAction::accent: return m.target.index == 0;
    }
    // Reached only by an action value outside the enum.
    return false;
}

} // namespace korvo
