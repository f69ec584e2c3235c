#include "StateFormat.h"

#include "FillEvery.h"
#include "LearnFormat.h"
#include "NumberText.h"
#include "ParameterLookup.h"
#include "ParameterSet.h"
#include "TextBytes.h"
#include "Voices.h"
#include "XmlText.h"

#include <cmath>
#include <cstdio>

namespace halden {

namespace {

constexpr int kUnsavedParameters = korvo::kNumVoices + 2; // the mutes, fill and fill-every
constexpr const char* kHexDigits = "0123456789abcdefABCDEF";

juce::String key(const juce::String& name, size_t voice) { return name + juce::String(static_cast<int>(voice)); }

juce::String hex64(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

juce::String hex32(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof(text), "%08lx", static_cast<unsigned long>(value));
    return text;
}

template <size_t N> juce::String hexBytes(const std::array<uint8_t, N>& bytes) {
    juce::String text;
    for (auto b : bytes)
        text << juce::String::toHexString(static_cast<int>(b)).paddedLeft('0', 2);
    return text;
}

template <size_t N> bool allDefaultVelocities(const std::array<uint8_t, N>& bytes) {
    for (auto b : bytes)
        if (b != korvo::kDefaultVelocity)
            return false;
    return true;
}

bool isNonParameterId(const juce::String& id) { return id.startsWith("mute_") || id == "fill" || id == "fill_every"; }

// One field of the step details as a row of bytes, one a step: the byte a
// detail saves as, whether a byte loads, and the field a loaded byte sets.
struct DetailRow {
    const char* name;
    int (*toByte)(const korvo::StepDetail&);
    bool (*valid)(int byte);
    void (*fromByte)(korvo::StepDetail&, int byte);
};

constexpr DetailRow kDetailRows[] = {
    {"chance", [](const korvo::StepDetail& d) { return static_cast<int>(d.chance); },
     [](int b) { return b <= korvo::kMaxChance; },
     [](korvo::StepDetail& d, int b) { d.chance = static_cast<uint8_t>(b); }},
    {"cond", [](const korvo::StepDetail& d) { return static_cast<int>(d.condition); },
     [](int b) { return korvo::conditionValid(b); },
     [](korvo::StepDetail& d, int b) { d.condition = static_cast<uint8_t>(b); }},
    // Saved as timing + kMaxTiming, so that every byte is positive.
    {"timing", [](const korvo::StepDetail& d) { return d.timing + korvo::kMaxTiming; },
     [](int b) { return b <= 2 * korvo::kMaxTiming; },
     [](korvo::StepDetail& d, int b) { d.timing = static_cast<int8_t>(b - korvo::kMaxTiming); }},
    {"repeats", [](const korvo::StepDetail& d) { return static_cast<int>(d.repeats); },
     [](int b) { return b >= 1 && b <= korvo::kMaxRepeats; },
     [](korvo::StepDetail& d, int b) { d.repeats = static_cast<uint8_t>(b); }},
};

// The row's bytes as hex text, or nothing when every step has the default.
template <size_t N>
std::optional<juce::String> detailRowText(const DetailRow& row, const std::array<korvo::StepDetail, N>& details) {
    const int unset = row.toByte(korvo::StepDetail{});
    std::array<uint8_t, N> bytes{};
    bool edited = false;
    for (size_t i = 0; i < N; ++i) {
        const int b = row.toByte(details[i]);
        edited = edited || b != unset;
        bytes[i] = static_cast<uint8_t>(b);
    }
    if (!edited)
        return std::nullopt;
    return hexBytes(bytes);
}

// Reads the SEQUENCER attributes by their load rules. Each reader returns
// false when the attribute breaks its rule.
class SequencerReader {
  public:
    SequencerReader(const juce::ValueTree& tree, int version) : tree_(tree), version_(version) {}

    bool read(korvo::Pattern& p) const {
        for (size_t v = 0; v < korvo::kLanes; ++v) {
            if (!integer(key("length", v), 1, 64, p.length[v], true) || !integer(key("rate", v), 0, 5, p.rate[v], true))
                return false;
        }
        if (!decimal("bpm", 30.0, 300.0, p.bpm) || !decimal("swing", 0.5, 0.75, p.swing))
            return false;
        if (version_ >= 3 && !decimal("accentAmount", 0.0, 1.0, p.accentAmount))
            return false;
        int32_t mutes = 0, solos = 0;
        if (!integer("mutes", 0, 65535, mutes, true) || !integer("solos", 0, 65535, solos, false))
            return false;
        p.mutes = static_cast<uint16_t>(mutes);
        p.solos = static_cast<uint16_t>(solos);
        const auto enabled = text("enabled");
        if (!enabled || (*enabled != "0" && *enabled != "1"))
            return false;
        p.enabled = *enabled == "1";

        for (size_t v = 0; v < korvo::kLanes; ++v) {
            if (!hexWord(key("lane", v), 16, true, p.lane[v]))
                return false;
            if (version_ >= 3) {
                if (!hexWord(key("accent", v), 16, true, p.accent[v]))
                    return false;
                p.accent[v] &= p.lane[v];
            }
            if (!velocityRow(key("vel", v), p.vel[v]))
                return false;
            uint64_t fill = 0, fillacc = 0;
            if (!hexWord(key("fill", v), 4, false, fill) || !hexWord(key("fillacc", v), 4, false, fillacc))
                return false;
            p.fill[v] = static_cast<uint16_t>(fill);
            p.fillacc[v] = static_cast<uint16_t>(fillacc & fill);
            if (!velocityRow(key("fillvel", v), p.fillvel[v]))
                return false;
        }
        int32_t fillEvery = 0;
        if (!integer("fillEvery", 0, 16, fillEvery, false))
            return false;
        if (fillEvery != 0 && korvo::fillEveryChoice(fillEvery) == 0)
            return false;
        p.fillEvery = fillEvery;
        return version_ < 4 || readDetails(p);
    }

  private:
    // The seed, the step details and the repeat fades of version 4 on.
    bool readDetails(korvo::Pattern& p) const {
        uint64_t seed = 0;
        if (!hexWord("seed", 8, true, seed))
            return false;
        p.seed = static_cast<uint32_t>(seed);
        for (size_t v = 0; v < korvo::kLanes; ++v) {
            if (!detailRows("", v, p.detail[v]) || !detailRows("fill", v, p.filldetail[v]))
                return false;
            int32_t fade = korvo::kMaxRepeatFade;
            if (!integer(key("fade", v), korvo::kMinRepeatFade, korvo::kMaxRepeatFade, fade, false))
                return false;
            p.repeatFade[v] = static_cast<uint8_t>(fade);
        }
        return true;
    }

    // Each field's row of lane v, named prefix + field + v; a missing row
    // leaves its field at the default.
    template <size_t N> bool detailRows(const char* prefix, size_t v, std::array<korvo::StepDetail, N>& details) const {
        for (const auto& row : kDetailRows) {
            std::array<uint8_t, N> bytes{};
            for (size_t i = 0; i < N; ++i)
                bytes[i] = static_cast<uint8_t>(row.toByte(details[i]));
            if (!byteRow(key(prefix + juce::String(row.name), v), bytes, row.valid))
                return false;
            for (size_t i = 0; i < N; ++i)
                row.fromByte(details[i], bytes[i]);
        }
        return true;
    }

    std::optional<juce::String> text(const juce::String& name) const {
        if (!tree_.hasProperty(name))
            return std::nullopt;
        return tree_.getProperty(name).toString();
    }

    // An optional sign and decimal digits only.
    bool integer(const juce::String& name, int lo, int hi, int32_t& out, bool required) const {
        const auto t = text(name);
        if (!t)
            return !required;
        const auto digits = t->startsWithChar('-') ? t->substring(1) : *t;
        if (digits.isEmpty() || digits.length() > 9 || !digits.containsOnly("0123456789"))
            return false;
        const int value = t->getIntValue();
        if (value < lo || value > hi)
            return false;
        out = value;
        return true;
    }

    bool decimal(const juce::String& name, double lo, double hi, double& out) const {
        const auto t = text(name);
        if (!t)
            return false;
        const double value = halden::readNumber(*t);
        if (!std::isfinite(value) || value < lo || value > hi)
            return false;
        out = value;
        return true;
    }

    bool hexWord(const juce::String& name, int length, bool required, uint64_t& out) const {
        const auto t = text(name);
        if (!t)
            return !required;
        if (t->length() != length || !t->containsOnly(kHexDigits))
            return false;
        out = static_cast<uint64_t>(t->getHexValue64());
        return true;
    }

    template <size_t N> bool velocityRow(const juce::String& name, std::array<uint8_t, N>& row) const {
        return byteRow(name, row, [](int b) { return b >= 1 && b <= 127; });
    }

    // N bytes as 2N hex digits, each byte passing valid; a missing or
    // refused row leaves row as it was.
    template <size_t N, typename Valid>
    bool byteRow(const juce::String& name, std::array<uint8_t, N>& row, Valid valid) const {
        const auto t = text(name);
        if (!t)
            return true;
        if (t->length() != static_cast<int>(N * 2) || !t->containsOnly(kHexDigits))
            return false;
        std::array<uint8_t, N> read{};
        for (size_t i = 0; i < N; ++i) {
            const int b = t->substring(static_cast<int>(i * 2), static_cast<int>(i * 2 + 2)).getHexValue32();
            if (!valid(b))
                return false;
            read[i] = static_cast<uint8_t>(b);
        }
        row = read;
        return true;
    }

    const juce::ValueTree& tree_;
    int version_;
};

} // namespace

juce::ValueTree sequencerTree(const korvo::Pattern& p) {
    juce::ValueTree s("SEQUENCER");
    for (size_t v = 0; v < korvo::kLanes; ++v) {
        s.setProperty(key("length", v), p.length[v], nullptr);
        s.setProperty(key("rate", v), p.rate[v], nullptr);
    }
    s.setProperty("bpm", halden::numberText(p.bpm), nullptr);
    s.setProperty("swing", halden::numberText(p.swing), nullptr);
    s.setProperty("accentAmount", halden::numberText(p.accentAmount), nullptr);
    s.setProperty("mutes", static_cast<int>(p.mutes), nullptr);
    s.setProperty("solos", static_cast<int>(p.solos), nullptr);
    s.setProperty("enabled", p.enabled ? "1" : "0", nullptr);
    for (size_t v = 0; v < korvo::kLanes; ++v) {
        s.setProperty(key("lane", v), hex64(p.lane[v]), nullptr);
        s.setProperty(key("accent", v), hex64(p.accent[v]), nullptr);
        if (!allDefaultVelocities(p.vel[v]))
            s.setProperty(key("vel", v), hexBytes(p.vel[v]), nullptr);
    }
    for (size_t v = 0; v < korvo::kLanes; ++v) {
        if (p.fill[v] != 0)
            s.setProperty(key("fill", v), juce::String::toHexString(static_cast<int>(p.fill[v])).paddedLeft('0', 4),
                          nullptr);
        if (p.fill[v] != 0 && p.fillacc[v] != 0)
            s.setProperty(key("fillacc", v),
                          juce::String::toHexString(static_cast<int>(p.fillacc[v])).paddedLeft('0', 4), nullptr);
        if (!allDefaultVelocities(p.fillvel[v]))
            s.setProperty(key("fillvel", v), hexBytes(p.fillvel[v]), nullptr);
    }
    if (p.fillEvery != 0)
        s.setProperty("fillEvery", p.fillEvery, nullptr);
    s.setProperty("seed", hex32(p.seed), nullptr);
    for (size_t v = 0; v < korvo::kLanes; ++v) {
        for (const auto& row : kDetailRows) {
            if (const auto text = detailRowText(row, p.detail[v]))
                s.setProperty(key(row.name, v), *text, nullptr);
            if (const auto text = detailRowText(row, p.filldetail[v]))
                s.setProperty(key("fill" + juce::String(row.name), v), *text, nullptr);
        }
        if (p.repeatFade[v] != korvo::kMaxRepeatFade)
            s.setProperty(key("fade", v), static_cast<int>(p.repeatFade[v]), nullptr);
    }
    return s;
}

std::unique_ptr<juce::XmlElement> stateXmlFromBinary(const void* data, int size) {
    // The envelope: a magic number, the text's length, then the text.
    constexpr uint32_t kMagic = 0x21324356;
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt(data) != kMagic)
        return nullptr;
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(static_cast<const char*>(data) + 4));
    if (length <= 0)
        return nullptr;
    const auto text =
        halden::textFromBytes(static_cast<const char*>(data) + 8, static_cast<size_t>(juce::jmin(size - 8, length)));
    return text ? halden::parseXmlText(*text) : nullptr;
}

bool isNewerState(const juce::XmlElement& element) {
    const auto version = element.getStringAttribute("version");
    return version.isNotEmpty() && version.containsOnly("0123456789") && version.length() < 9 &&
           version.getIntValue() > kStateVersion;
}

std::optional<CheckedState> checkState(const juce::XmlElement& element, juce::AudioProcessor& processor) {
    if (!element.hasTagName("KorvoState"))
        return std::nullopt;
    const auto versionText = element.getStringAttribute("version");
    int version = 0;
    for (int known = 1; known <= kStateVersion; ++known)
        if (versionText == juce::String(known))
            version = known;
    if (version == 0)
        return std::nullopt;

    auto tree = juce::ValueTree::fromXml(element);
    if (!tree.isValid())
        return std::nullopt;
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

    const auto sequencer = tree.getChildWithName("SEQUENCER");
    if (!sequencer.isValid())
        return std::nullopt;
    CheckedState checked;
    if (!SequencerReader(sequencer, version).read(checked.pattern))
        return std::nullopt;

    tree.removeChild(sequencer, nullptr);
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
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (isNonParameterId(tree.getChild(i).getProperty("id").toString()))
            tree.removeChild(i, nullptr);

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
        if (!std::isfinite(value) || value < range.start || value > range.end)
            return std::nullopt;
    }
    checked.parameters = tree;
    return checked;
}

} // namespace halden
