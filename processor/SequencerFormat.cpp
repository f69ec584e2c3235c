// The sequencer's part of the saved state: the shared settings, the
// patterns' lanes, the bank and the song.
#include "SequencerFormat.h"

#include "FillEvery.h"
#include "NumberText.h"
#include "XmlText.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace halden {

namespace {

// Converts the sequencer state to and from ValueTree elements: SEQUENCER holds the shared settings
// and the selected pattern, PATTERNS the others and SONG the arrangement. The writers leave out
// many values that equal their defaults, and the readers start from default objects, so a missing
// optional attribute loads as its default. SequencerReader checks attributes one by one, and a
// broken rule makes the whole load fail instead of being clamped. Lane attributes are named by
// field and voice number, such as vel3. readSequencer has to know the selected index before it
// reads the other patterns, because that index may not appear among them.
constexpr const char* kHexDigits = "0123456789abcdefABCDEF";
// Elements without a version of their own are read by this version's rules, which make accents and
// the seed required.
constexpr int kNewestVersion = 6;
juce::String key(const juce::String& name, size_t voice) { return name + juce::String(static_cast<int>(voice)); }

// Sixteen digits and the terminator fill the buffer. The fixed width matters because hexWord
// refuses any other length: 5 becomes fifteen zeros and a 5.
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

// Padding gives each byte two digits, so byteRow can find byte i at character 2 * i: the bytes 5
// and 127 become "057f".
template <size_t N> juce::String hexBytes(const std::array<uint8_t, N>& bytes) {
    juce::String text;
    for (auto b : bytes)
        text << juce::String::toHexString(static_cast<int>(b)).paddedLeft('0', 2);
    return text;
}

// Decides whether a velocity row can be left out of the file; a reader starting from default lanes
// then restores the same values.
template <size_t N> bool allDefaultVelocities(const std::array<uint8_t, N>& bytes) {
    for (auto b : bytes)
        if (b != korvo::kDefaultVelocity)
            return false;
    return true;
}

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
    // The default is taken from a fresh StepDetail through the same conversion, so it stays right
    // for the offset timing byte, whose default need not be 0.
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
    // Keeps a reference to the tree, not a copy, so the tree must outlive the reader.
    SequencerReader(const juce::ValueTree& tree, int version) : tree_(tree), version_(version) {}

    // The settings every pattern shares.
    bool readShared(korvo::Pattern& p) const {
        if (!decimal("bpm", 30.0, 300.0, p.bpm) || !decimal("swing", 0.5, 0.75, p.swing))
            return false;
        // Before version 3 the attribute is not looked at and the amount keeps the value p came
        // with.
        if (version_ >= 3 && !decimal("accentAmount", 0.0, 1.0, p.accentAmount))
            return false;
        int32_t mutes = 0, solos = 0;
        // The limit 65535 is sixteen set bits, one for each voice, so the casts below lose
        // nothing. Mutes must be present; solos may be missing and then load as 0.
        if (!integer("mutes", 0, 65535, mutes, true) || !integer("solos", 0, 65535, solos, false))
            return false;
        p.mutes = static_cast<uint16_t>(mutes);
        p.solos = static_cast<uint16_t>(solos);
        const auto enabled = text("enabled");
        if (!enabled || (*enabled != "0" && *enabled != "1"))
            return false;
        p.enabled = *enabled == "1";
        int32_t fillEvery = 0;
        if (!integer("fillEvery", 0, 16, fillEvery, false))
            return false;
        // fillEveryChoice gives 0 for a count that is not on offer, so a nonzero count mapping to
        // 0 is refused. Zero itself means no automatic fill and is accepted.
        if (fillEvery != 0 && korvo::fillEveryChoice(fillEvery) == 0)
            return false;
        p.fillEvery = fillEvery;
        return true;
    }

    // One pattern's lanes.
    bool readLanes(korvo::PatternLanes& p) const {
        for (size_t v = 0; v < korvo::kLanes; ++v) {
            if (!integer(key("length", v), 1, 64, p.length[v], true) || !integer(key("rate", v), 0, 5, p.rate[v], true))
                return false;
        }
        for (size_t v = 0; v < korvo::kLanes; ++v) {
            if (!hexWord(key("lane", v), 16, true, p.lane[v]))
                return false;
            if (version_ >= 3) {
                if (!hexWord(key("accent", v), 16, true, p.accent[v]))
                    return false;
                // An accent is kept only where the step is on: lane bits 0101 with accent bits
                // 0011 leave 0001.
                p.accent[v] &= p.lane[v];
            }
            if (!velocityRow(key("vel", v), p.vel[v]))
                return false;
            uint64_t fill = 0, fillacc = 0;
            if (!hexWord(key("fill", v), 4, false, fill) || !hexWord(key("fillacc", v), 4, false, fillacc))
                return false;
            p.fill[v] = static_cast<uint16_t>(fill);
            // Masked like the accents. Without a fill attribute, fill is 0 and so are its accents.
            p.fillacc[v] = static_cast<uint16_t>(fillacc & fill);
            if (!velocityRow(key("fillvel", v), p.fillvel[v]))
                return false;
        }
        // Older versions skip the details, so the seed, step details and fades stay as they were
        // in p.
        return version_ < 4 || readDetails(p);
    }

    // An optional whole number in [lo, hi].
    std::optional<int32_t> optionalInteger(const juce::String& name, int lo, int hi, int32_t otherwise) const {
        int32_t out = otherwise;
        if (!integer(name, lo, hi, out, false))
            return std::nullopt;
        return out;
    }

    // An optional "0" or "1".
    std::optional<bool> optionalSwitch(const juce::String& name, bool otherwise) const {
        const auto t = text(name);
        if (!t)
            return otherwise;
        if (*t != "0" && *t != "1")
            return std::nullopt;
        return *t == "1";
    }

    std::optional<juce::String> text(const juce::String& name) const {
        if (!tree_.hasProperty(name))
            return std::nullopt;
        return tree_.getProperty(name).toString();
    }

  private:
    // The seed, the step details and the repeat fades of version 4 on.
    bool readDetails(korvo::PatternLanes& p) const {
        uint64_t seed = 0;
        if (!hexWord("seed", 8, true, seed))
            return false;
        p.seed = static_cast<uint32_t>(seed);
        for (size_t v = 0; v < korvo::kLanes; ++v) {
            if (!detailRows("", v, p.detail[v]) || !detailRows("fill", v, p.filldetail[v]))
                return false;
            // Starts at the maximum because writeLanes leaves out a fade of that value.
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
            // The row starts as the current details, because byteRow leaves it alone when the
            // attribute is missing; writing it back then changes nothing.
            for (size_t i = 0; i < N; ++i)
                bytes[i] = static_cast<uint8_t>(row.toByte(details[i]));
            if (!byteRow(key(prefix + juce::String(row.name), v), bytes, row.valid))
                return false;
            for (size_t i = 0; i < N; ++i)
                row.fromByte(details[i], bytes[i]);
        }
        return true;
    }

    // An optional sign and decimal digits only.
    bool integer(const juce::String& name, int lo, int hi, int32_t& out, bool required) const {
        const auto t = text(name);
        if (!t)
            return !required;
        const auto digits = t->startsWithChar('-') ? t->substring(1) : *t;
        // Nine digits at most keep the value below the 32-bit limit, so the conversion cannot
        // overflow. A lone minus sign leaves no digits and is refused.
        if (digits.isEmpty() || digits.length() > 9 || !digits.containsOnly("0123456789"))
            return false;
        const int value = t->getIntValue();
        if (value < lo || value > hi)
            return false;
        out = value;
        return true;
    }

    // The attribute is always required. The finite test is needed because NaN would pass both
    // range comparisons.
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
        // Length and digits are checked first because the hex conversion does not report bad
        // characters. A word with its top bit set converts to a negative number, and the cast
        // gives its bits back.
        if (t->length() != length || !t->containsOnly(kHexDigits))
            return false;
        out = static_cast<uint64_t>(t->getHexValue64());
        return true;
    }

    // Zero is refused: a silent step is expressed by its lane bit, not by its velocity.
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
        // Filled separately and assigned at the end, so a bad byte late in the row cannot leave
        // half of it changed. For i = 1 the digits are characters 2 and 3.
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

// Writes the newest form, with accents and seed always present as the reader requires. Rows at
// their defaults are left out to keep the state short. Existing properties are not removed, so s
// should be a tree without lane attributes.
void writeLanes(juce::ValueTree& s, const korvo::PatternLanes& p) {
    for (size_t v = 0; v < korvo::kLanes; ++v) {
        s.setProperty(key("length", v), p.length[v], nullptr);
        s.setProperty(key("rate", v), p.rate[v], nullptr);
    }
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
        // Fill accents without fill steps are not written, since the reader would mask them to 0
        // anyway.
        if (p.fill[v] != 0 && p.fillacc[v] != 0)
            s.setProperty(key("fillacc", v),
                          juce::String::toHexString(static_cast<int>(p.fillacc[v])).paddedLeft('0', 4), nullptr);
        if (!allDefaultVelocities(p.fillvel[v]))
            s.setProperty(key("fillvel", v), hexBytes(p.fillvel[v]), nullptr);
    }
    s.setProperty("seed", hex32(p.seed), nullptr);
    // Pattern and fill details share the table and differ by the prefix: for voice 2 the chance
    // rows are chance2 and fillchance2.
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
}

// Lanes are returned only when all of them load; a partly read set is dropped here.
std::optional<korvo::PatternLanes> readLanes(const juce::ValueTree& tree) {
    korvo::PatternLanes lanes;
    if (!SequencerReader(tree, kNewestVersion).readLanes(lanes))
        return std::nullopt;
    return lanes;
}

// At most 24 characters that XML can carry, with no control characters, so tabs and line breaks
// are refused too. Empty text passes, which lets a rename take a name away.
bool isPatternName(const juce::String& text) {
    if (text.length() > 24 || !isXmlText(text))
        return false;
    for (auto c : text)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

// The selected pattern's lanes come from p, not from the bank's copy. Playback state such as
// started, generation and fillPresses is not saved. The selected index must be valid, as it
// indexes the names directly.
juce::ValueTree sequencerTree(const korvo::Pattern& p, const korvo::PatternBank& bank) {
    juce::ValueTree s("SEQUENCER");
    s.setProperty("bpm", halden::numberText(p.bpm), nullptr);
    s.setProperty("swing", halden::numberText(p.swing), nullptr);
    s.setProperty("accentAmount", halden::numberText(p.accentAmount), nullptr);
    s.setProperty("mutes", static_cast<int>(p.mutes), nullptr);
    s.setProperty("solos", static_cast<int>(p.solos), nullptr);
    s.setProperty("enabled", p.enabled ? "1" : "0", nullptr);
    if (p.fillEvery != 0)
        s.setProperty("fillEvery", p.fillEvery, nullptr);
    if (bank.selected != 0)
        s.setProperty("pattern", bank.selected, nullptr);
    const auto& name = bank.names[static_cast<size_t>(bank.selected)];
    if (!name.empty())
        s.setProperty("name", juce::String::fromUTF8(name.c_str()), nullptr);
    if (bank.settings.atOnce)
        s.setProperty("atOnce", "1", nullptr);
    // Negative means no octave is set, which the file expresses by leaving the attribute out; the
    // reader turns that back into -1.
    if (bank.settings.selectOctave >= 0)
        s.setProperty("selectOctave", bank.settings.selectOctave, nullptr);
    writeLanes(s, p.lanes());
    return s;
}

juce::ValueTree patternsTree(const korvo::PatternBank& bank) {
    juce::ValueTree patterns("PATTERNS");
    const korvo::PatternLanes empty;
    for (int i = 0; i < korvo::kPatterns; ++i) {
        const auto n = static_cast<size_t>(i);
        // The selected pattern is already in SEQUENCER, and readPatterns refuses it here. A
        // pattern with default lanes is still written if it has a name, so the name is not lost.
        if (i == bank.selected || (bank.patterns[n] == empty && bank.names[n].empty()))
            continue;
        juce::ValueTree pattern("PATTERN");
        pattern.setProperty("index", i, nullptr);
        if (!bank.names[n].empty())
            pattern.setProperty("name", juce::String::fromUTF8(bank.names[n].c_str()), nullptr);
        writeLanes(pattern, bank.patterns[n]);
        patterns.appendChild(pattern, nullptr);
    }
    return patterns;
}

// Entries are saved in playing order as children; their position is their only index. Only the
// first count entries are in use.
juce::ValueTree songTree(const korvo::Song& song) {
    juce::ValueTree tree("SONG");
    tree.setProperty("on", song.on ? "1" : "0", nullptr);
    tree.setProperty("loop", song.loop ? "1" : "0", nullptr);
    for (int i = 0; i < song.count; ++i) {
        const auto& e = song.entries[static_cast<size_t>(i)];
        juce::ValueTree entry("ENTRY");
        entry.setProperty("pattern", static_cast<int>(e.pattern), nullptr);
        entry.setProperty("repeats", static_cast<int>(e.repeats), nullptr);
        tree.appendChild(entry, nullptr);
    }
    return tree;
}

namespace {

// A missing name gives empty text, while an empty result means refusal. An attribute that is
// present but empty is refused, since the writers never produce one.
std::optional<juce::String> nameOf(const juce::ValueTree& tree) {
    if (!tree.hasProperty("name"))
        return juce::String();
    const auto name = tree.getProperty("name").toString();
    if (name.isEmpty() || !isPatternName(name))
        return std::nullopt;
    return name;
}

// The other patterns: each at most once, never the selected one, with its
// index, an optional name and its lanes.
bool readPatterns(const juce::ValueTree& patterns, korvo::PatternBank& bank) {
    if (patterns.getNumProperties() != 0)
        return false;
    // Starting with the selected index lets one insert test refuse both a repeated pattern and the
    // selected one, so bank.selected must be set before this call.
    std::set<int> seen{bank.selected};
    for (const auto& child : patterns) {
        if (!child.hasType("PATTERN") || child.getNumChildren() != 0)
            return false;
        const SequencerReader reader(child, kNewestVersion);
        const auto index = reader.optionalInteger("index", 0, korvo::kPatterns - 1, -1);
        // A missing index comes back as the default -1, which is refused here before it can be
        // used as an array position.
        if (!index || *index < 0 || !seen.insert(*index).second)
            return false;
        const auto name = nameOf(child);
        korvo::PatternLanes lanes;
        if (!name || !reader.readLanes(lanes))
            return false;
        bank.patterns[static_cast<size_t>(*index)] = lanes;
        bank.names[static_cast<size_t>(*index)] = name->toStdString();
    }
    return true;
}

// Stricter than the pattern readers: unknown attributes are refused as well. Without attributes
// the song is off and loops.
bool readSong(const juce::ValueTree& tree, korvo::Song& song) {
    const SequencerReader reader(tree, kNewestVersion);
    const auto on = reader.optionalSwitch("on", false);
    const auto loop = reader.optionalSwitch("loop", true);
    if (!on || !loop ||
        tree.getNumProperties() != (tree.hasProperty("on") ? 1 : 0) + (tree.hasProperty("loop") ? 1 : 0))
        return false;
    // Checked before the loop, which fills a fixed array and raises count without a test of its
    // own.
    if (tree.getNumChildren() > korvo::kMaxSongEntries)
        return false;
    song = korvo::Song{};
    song.on = *on;
    song.loop = *loop;
    for (const auto& child : tree) {
        const SequencerReader entry(child, kNewestVersion);
        const auto pattern = entry.optionalInteger("pattern", 0, korvo::kPatterns - 1, -1);
        const auto repeats = entry.optionalInteger("repeats", 1, korvo::kMaxEntryRepeats, 1);
        // The pattern is required, with -1 standing for missing, while repeats defaults to 1. An
        // entry therefore has exactly two attributes with repeats and one without.
        if (!child.hasType("ENTRY") || child.getNumChildren() != 0 || !pattern || *pattern < 0 || !repeats ||
            child.getNumProperties() != (child.hasProperty("repeats") ? 2 : 1))
            return false;
        song.entries[static_cast<size_t>(song.count++)] =
            korvo::SongEntry{static_cast<uint8_t>(*pattern), static_cast<uint8_t>(*repeats)};
    }
    return true;
}

} // namespace

// Returns the complete state or nothing, so callers never see a partly loaded one. Only the
// SEQUENCER element is required; from version 6 on the other two are optional.
std::optional<LoadedSequencer> readSequencer(const juce::ValueTree& state, int version) {
    const auto sequencer = state.getChildWithName("SEQUENCER");
    if (!sequencer.isValid())
        return std::nullopt;
    const SequencerReader reader(sequencer, version);
    LoadedSequencer loaded;
    if (!reader.readShared(loaded.pattern) || !reader.readLanes(loaded.pattern))
        return std::nullopt;
    auto& bank = loaded.bank;
    // For older versions these attributes and elements are ignored, and the bank keeps its default
    // selection.
    if (version >= 6) {
        const auto selected = reader.optionalInteger("pattern", 0, korvo::kPatterns - 1, 0);
        const auto octave = reader.optionalInteger("selectOctave", 0, korvo::kMaxSelectOctave, -1);
        const auto atOnce = reader.optionalSwitch("atOnce", false);
        const auto name = nameOf(sequencer);
        if (!selected || !octave || !atOnce || !name)
            return std::nullopt;
        bank.selected = *selected;
        bank.settings.selectOctave = *octave;
        bank.settings.atOnce = *atOnce;
        bank.names[static_cast<size_t>(bank.selected)] = name->toStdString();
        // getChildWithName finds only the first match, so a second element would be dropped
        // unnoticed; duplicates are counted and refused instead.
        for (const char* element : {"PATTERNS", "SONG"}) {
            int count = 0;
            for (const auto& child : state)
                count += child.hasType(element) ? 1 : 0;
            if (count > 1)
                return std::nullopt;
        }
        if (const auto patterns = state.getChildWithName("PATTERNS");
            patterns.isValid() && !readPatterns(patterns, bank))
            return std::nullopt;
        if (const auto song = state.getChildWithName("SONG"); song.isValid() && !readSong(song, bank.settings.song))
            return std::nullopt;
    }
    // readPatterns never fills the selected slot, so it is copied here, for every version, to make
    // the bank agree with the playing pattern.
    bank.patterns[static_cast<size_t>(bank.selected)] = loaded.pattern.lanes();
    return loaded;
}

} // namespace halden
