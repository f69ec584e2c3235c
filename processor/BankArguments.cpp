/*
 * Converts pattern lanes and song entries between the program's own structures and the loosely
 * typed values the panel exchanges. Patterns pass through a temporary PATTERN tree in both
 * directions, so writing and reading share one set of attribute names. Parsing is all or nothing:
 * one bad name, type or number gives no result.
 */
#include "BankArguments.h"

#include "LaneArguments.h"
#include "SequencerFormat.h"

namespace halden {

namespace {

// Every attribute name a pattern's lanes can be written with.
bool isLaneAttribute(const juce::String& name) {
    // Built on the first call and then shared. A lane field needs its number, so "vel0" passes and
    // a bare "vel" does not.
    static const juce::StringArray names = [] {
        juce::StringArray all{"seed"};
        for (const char* field :
             {"length", "rate", "lane", "accent", "vel", "fill", "fillacc", "fillvel", "fade", "chance", "cond",
              "timing", "repeats", "fillchance", "fillcond", "filltiming", "fillrepeats"})
            for (int v = 0; v < korvo::kLanes; ++v)
                all.add(juce::String(field) + juce::String(v));
        return all;
    }();
    return names.contains(name);
}

} // namespace

juce::var patternData(const korvo::PatternLanes& lanes) {
    juce::ValueTree tree("PATTERN");
    writeLanes(tree, lanes);
    auto* data = new juce::DynamicObject();
    for (int i = 0; i < tree.getNumProperties(); ++i) {
        const auto name = tree.getPropertyName(i);
        // Stored as text, because parsePatternData refuses a value that is not a string.
        data->setProperty(name, tree.getProperty(name).toString());
    }
    return juce::var(data);
}

std::optional<korvo::PatternLanes> parsePatternData(juce::var data) {
    auto* object = data.getDynamicObject();
    if (object == nullptr || data.isArray())
        return std::nullopt;
    juce::ValueTree tree("PATTERN");
    for (const auto& property : object->getProperties()) {
        if (!property.value.isString() || !isLaneAttribute(property.name.toString()))
            return std::nullopt;
        tree.setProperty(property.name, property.value, nullptr);
    }
    return readLanes(tree);
}

std::optional<korvo::Song> parseSongEntries(const juce::var& entries, korvo::Song song) {
    const auto* list = entries.getArray();
    if (list == nullptr || list->size() > korvo::kMaxSongEntries)
        return std::nullopt;
    // The song came in by value, so a failure further down leaves the caller's own song as it was.
    song.entries = {};
    song.count = 0;
    for (const auto& entry : *list) {
        const auto* pair = entry.getArray();
        if (pair == nullptr || pair->size() != 2)
            return std::nullopt;
        const auto pattern = wholeNumber((*pair)[0], 0, korvo::kPatterns - 1);
        const auto repeats = wholeNumber((*pair)[1], 1, korvo::kMaxEntryRepeats);
        // Tests for a missing result, not for zero: pattern 0 is a valid choice.
        if (!pattern || !repeats)
            return std::nullopt;
        // The size check above keeps this index within the entries.
        song.entries[static_cast<size_t>(song.count++)] =
            korvo::SongEntry{static_cast<uint8_t>(*pattern), static_cast<uint8_t>(*repeats)};
    }
    return song;
}

} // namespace halden
