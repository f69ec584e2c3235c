/*
 * Writes the learned MIDI controls as a tree and reads them back under strict rules. Writing turns
 * a mapping into one child whose target and input are names and whose channel counts from 1.
 * Reading is all or nothing: it builds a new map child by child, and the first child to fail a
 * check discards the lot, so a caller never gets a half-read map. Both directions share the
 * identifiers and the one-step channel shift, so they must change together.
 */
#include "LearnFormat.h"

namespace halden {

namespace {

const juce::Identifier kLearn("LEARN");
const juce::Identifier kMap("MAP");
const juce::Identifier kTarget("target");
const juce::Identifier kChannel("channel");
const juce::Identifier kInput("input");
const juce::Identifier kNumber("number");

// A whole number written as the map writes it: digits only, no sign or
// leading zero, within [low, high].
std::optional<int> wholeNumber(const juce::var& value, int low, int high) {
    // A flag is refused here because its text, "1" or "0", would otherwise pass as a number below.
    if (!value.isString() && !value.isInt() && !value.isInt64())
        return std::nullopt;
    const auto text = value.toString();
    // Three characters at most keep getIntValue() far from overflow. "0" passes; "07", "+7" and
    // "1.0" do not.
    if (text.isEmpty() || text.length() > 3 || !text.containsOnly("0123456789") ||
        (text.length() > 1 && text[0] == '0'))
        return std::nullopt;
    const int number = text.getIntValue();
    if (number < low || number > high)
        return std::nullopt;
    return number;
}

} // namespace

juce::ValueTree learnTree(const korvo::MidiLearnMap& map) {
    juce::ValueTree tree(kLearn);
    for (int i = 0; i < map.count; ++i) {
        const auto& m = map.mappings[static_cast<size_t>(i)];
        juce::ValueTree child(kMap);
        child.setProperty(kTarget, juce::String(korvo::learnTargetName(m.target)), nullptr);
        child.setProperty(kChannel, m.channel + 1, nullptr);
        const auto input = korvo::learnInputName(m.input);
        child.setProperty(kInput, juce::String(input.data(), input.size()), nullptr);
        child.setProperty(kNumber, static_cast<int>(m.number), nullptr);
        tree.appendChild(child, nullptr);
    }
    return tree;
}

std::optional<korvo::MidiLearnMap> readLearnTree(const juce::ValueTree& tree) {
    if (!tree.hasType(kLearn) || tree.getNumProperties() != 0 || tree.getNumChildren() > korvo::kMaxMappings)
        return std::nullopt;
    korvo::MidiLearnMap map;
    for (const auto& child : tree) {
        if (!child.hasType(kMap) || child.getNumProperties() != 4 || child.getNumChildren() != 0)
            return std::nullopt;
        const auto target = korvo::parseLearnTarget(child.getProperty(kTarget).toString().toStdString());
        const auto input = korvo::parseLearnInput(child.getProperty(kInput).toString().toStdString());
        const auto channel = wholeNumber(child.getProperty(kChannel), 1, 16);
        const auto number = wholeNumber(child.getProperty(kNumber), 0, 127);
        // With exactly four properties present, requiring all four names also shuts out a foreign
        // attribute, since it would take the place of one of them.
        if (!child.getProperty(kTarget).isString() || !child.getProperty(kInput).isString() || !target || !input ||
            !channel || !number)
            return std::nullopt;
        // Channel 10 in the tree is 9 in the mapping, undoing the + 1 of learnTree().
        const korvo::MidiMapping mapping{static_cast<uint8_t>(*channel - 1), *input, static_cast<uint8_t>(*number),
                                         *target};
        if (!korvo::isValidMapping(mapping))
            return std::nullopt;
        // Learning never leaves two mappings of one source or target.
        for (int i = 0; i < map.count; ++i) {
            const auto& other = map.mappings[static_cast<size_t>(i)];
            if (other.sharesSourceWith(mapping) || other.target == mapping.target)
                return std::nullopt;
        }
        map.mappings[static_cast<size_t>(map.count++)] = mapping;
    }
    return map;
}

} // namespace halden
