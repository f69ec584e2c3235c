/*
 * Unwraps the host's saved bytes into XML and checks that XML against the processor's parameters
 * before a caller applies any of it. Loading takes two calls: stateXmlFromBinary opens the
 * envelope, then checkState works on its own tree made from the element. It reads the sequencer
 * and the learned controls out and removes each part it has dealt with, until only PARAM children
 * may be left. A refusal at any point gives nothing, so callers can keep their present state.
 */
#include "StateFormat.h"

#include "FillEvery.h"
#include "LearnFormat.h"
#include "NumberText.h"
#include "ParameterLookup.h"
#include "ParameterSet.h"
#include "SequencerFormat.h"
#include "TextBytes.h"
#include "Voices.h"
#include "XmlText.h"

#include <cmath>
#include <cstdio>

namespace halden {

namespace {

// Has to count exactly the ids that isNonParameterId matches, or checkState's count of children
// refuses every state.
constexpr int kUnsavedParameters = korvo::kNumVoices + 2; // the mutes, fill and fill-every

bool isNonParameterId(const juce::String& id) { return id.startsWith("mute_") || id == "fill" || id == "fill_every"; }

} // namespace

std::unique_ptr<juce::XmlElement> stateXmlFromBinary(const void* data, int size) {
    // The envelope: a magic number, the text's length, then the text.
    constexpr uint32_t kMagic = 0x21324356;
    // Null and size are tested before the header is read, and at least one byte must follow its
    // eight.
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt(data) != kMagic)
        return nullptr;
    // A length with the top bit set turns negative here and is refused together with zero.
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(static_cast<const char*>(data) + 4));
    if (length <= 0)
        return nullptr;
    // A length beyond the block is cut to what is there: 500 stated in a block of 108 bytes reads
    // 100.
    const auto text =
        halden::textFromBytes(static_cast<const char*>(data) + 8, static_cast<size_t>(juce::jmin(size - 8, length)));
    return text ? halden::parseXmlText(*text) : nullptr;
}

bool isNewerState(const juce::XmlElement& element) {
    const auto version = element.getStringAttribute("version");
    // Eight digits at most always fit an int. With kStateVersion at 6, "7" is newer, while "6",
    // "7a" and an empty version are not.
    return version.isNotEmpty() && version.containsOnly("0123456789") && version.length() < 9 &&
           version.getIntValue() > kStateVersion;
}

std::optional<CheckedState> checkState(const juce::XmlElement& element, juce::AudioProcessor& processor) {
    if (!element.hasTagName("KorvoState"))
        return std::nullopt;
    const auto versionText = element.getStringAttribute("version");
    int version = 0;
    // Compared as text, so "06" matches nothing and leaves version at 0.
    for (int known = 1; known <= kStateVersion; ++known)
        if (versionText == juce::String(known))
            version = known;
    if (version == 0)
        return std::nullopt;

    auto tree = juce::ValueTree::fromXml(element);
    if (!tree.isValid())
        return std::nullopt;
    // The two added children bring a version 1 state up to the count expected below; one that
    // already has either id is refused.
    if (version == 1) {
        for (const char* added : {"bd_rev", "bd_dly"}) {
            if (tree.getChildWithProperty("id", added).isValid())
                return std::nullopt;
            juce::ValueTree param("PARAM");
            param.setProperty("id", added, nullptr);
            param.setProperty("value", 0, nullptr);
            tree.appendChild(param, nullptr);
        }
    }

    // Must run while the sequencer, pattern and song elements are still in the tree.
    auto sequencer = readSequencer(tree, version);
    if (!sequencer)
        return std::nullopt;
    CheckedState checked;
    checked.pattern = sequencer->pattern;
    checked.bank = sequencer->bank;
    tree.removeChild(tree.getChildWithName("SEQUENCER"), nullptr);
    // In an older version these elements stay and fail the PARAM check below, as does a second one
    // of either name.
    if (version >= 6)
        for (const char* extra : {"PATTERNS", "SONG"})
            tree.removeChild(tree.getChildWithName(extra), nullptr);
    if (version >= 5) {
        checked.learned = korvo::MidiLearnMap{};
        if (const auto learn = tree.getChildWithName("LEARN"); learn.isValid()) {
            checked.learned = readLearnTree(learn);
            if (!checked.learned)
                return std::nullopt;
            tree.removeChild(learn, nullptr);
            if (tree.getChildWithName("LEARN").isValid())
                return std::nullopt;
        }
    }
    for (const char* property : {"melodicToms", "kitSource", "kitName", "kitEdited", "kitRef"})
        tree.removeProperty(property, nullptr);
    // Backwards, because a removal shifts the later children down.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (isNonParameterId(tree.getChild(i).getProperty("id").toString()))
            tree.removeChild(i, nullptr);

    // The right count, known ids and no duplicates together prove that no parameter is missing.
    if (tree.getNumChildren() != processor.getParameters().size() - kUnsavedParameters)
        return std::nullopt;
    juce::StringArray seen;
    for (const auto& child : tree) {
        if (!child.hasType("PARAM"))
            return std::nullopt;
        const auto id = child.getProperty("id").toString();
        auto* parameter = halden::findParameter(processor, id);
        if (parameter == nullptr || isNonParameterId(id) || seen.contains(id))
            return std::nullopt;
        seen.add(id);
        if (!child.hasProperty("value"))
            return std::nullopt;
        const double value = halden::readNumber(child.getProperty("value").toString());
        const auto& range = parameter->getNormalisableRange();
        // NaN compares false with both bounds, so it needs the test of its own. The bounds are in
        // the parameter's own units, not 0 to 1.
        if (!std::isfinite(value) || value < range.start || value > range.end)
            return std::nullopt;
    }
    checked.parameters = tree;
    return checked;
}

} // namespace halden
