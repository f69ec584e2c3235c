/*
 * Turns the processor's parameters, pattern, bank and song into the JSON objects that the pages
 * draw from. buildPanelState gives the whole panel, and buildPanelPattern gives the sequencer part
 * with the bank and song inside it; both use the same helpers, so the field formats agree.
 * Per-lane data becomes arrays indexed by lane, with step masks split into two numbers and step
 * bytes packed as hexadecimal text.
 */
#include "PanelState.h"

#include "KitLibrary.h"
#include "LearnObject.h"

namespace halden {

// Keeps the processor's own order and skips parameters that are not ranged or have an empty id.
// The controller's trackers and the state's "params" both rely on this list, so a change to the
// filter or order moves the positions in both.
juce::Array<juce::RangedAudioParameter*> panelParameters(juce::AudioProcessor& processor) {
    juce::Array<juce::RangedAudioParameter*> result;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            ranged != nullptr && ranged->getParameterID().isNotEmpty())
            result.add(ranged);
    return result;
}

// Two lowercase digits for each value, high half first, with no separators, so value i starts at
// character 2 * i. For example 5, 100 and 127 give "05647f"; a count of zero gives an empty text.
juce::String velocityText(const uint8_t* values, size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(count * 2, '0');
    for (size_t i = 0; i < count; ++i) {
        text[2 * i] = digits[values[i] >> 4];
        text[2 * i + 1] = digits[values[i] & 15];
    }
    return juce::String(text);
}

namespace {

juce::var parameterEntry(juce::RangedAudioParameter& parameter) {
    auto entry = new juce::DynamicObject();
    entry->setProperty("id", parameter.getParameterID());
    entry->setProperty("name", parameter.getName(64));
    // Both the value and the default are normalised to 0..1, not in the parameter's own units.
    entry->setProperty("value", parameter.getValue());
    entry->setProperty("def", parameter.getDefaultValue());
    // Only choice parameters carry "options"; its absence tells the page that there is no list of
    // texts.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&parameter)) {
        juce::Array<juce::var> options;
        for (const auto& text : choice->choices)
            options.add(text);
        entry->setProperty("options", options);
    }
    return entry;
}

// Sixteen values, one per lane.
template <typename Read> juce::var perLane(Read read) {
    juce::Array<juce::var> values;
    for (int lane = 0; lane < korvo::kLanes; ++lane)
        values.add(read(static_cast<size_t>(lane)));
    return values;
}

// One field of a row of step details as hexadecimal bytes, step 0 first;
// timings moved by 50 into 0..100.
template <size_t N> juce::String detailText(const std::array<korvo::StepDetail, N>& row, int field) {
    std::array<uint8_t, N> bytes{};
    for (size_t i = 0; i < N; ++i) {
        const auto& d = row[i];
        // The field numbers follow the order of detailNames in sequencerObject, and the two must
        // change together. The timing is signed, so it is shifted before the cast to a byte: -20
        // becomes 30, written "1e", and 0 becomes 50, written "32".
        bytes[i] = field == 0   ? d.chance
                   : field == 1 ? d.condition
                   : field == 2 ? static_cast<uint8_t>(d.timing + korvo::kMaxTiming)
                                : d.repeats;
    }
    return velocityText(bytes.data(), N);
}

// A 64-step mask is sent in halves because a JavaScript number holds whole numbers exactly only up
// to 53 bits. Steps 0 and 33 give low 1 and high 2. The halves are widened to a signed 64-bit
// value so that bit 31 reads as 2147483648 and not as a negative number.
juce::var low32(uint64_t mask) { return static_cast<juce::int64>(mask & 0xffffffffu); }
juce::var high32(uint64_t mask) { return static_cast<juce::int64>(mask >> 32); }

juce::var sequencerObject(KorvoProcessor& processor) {
    // The revision is read first, so that a change made meanwhile can only
    // make the pattern newer than its revision, never older.
    const auto revision = processor.patternRevision();
    // Copied under the pattern lock, encoded after it is released.
    const auto p = processor.copyPattern();
    auto seq = new juce::DynamicObject();
    seq->setProperty("lo", perLane([&](size_t i) { return low32(p.lane[i]); }));
    seq->setProperty("hi", perLane([&](size_t i) { return high32(p.lane[i]); }));
    seq->setProperty("length", perLane([&](size_t i) { return juce::var(p.length[i]); }));
    seq->setProperty("rate", perLane([&](size_t i) { return juce::var(p.rate[i]); }));
    // Mutes come from the processor and not from the pattern copy, unlike the solos beside them.
    seq->setProperty("mutes", static_cast<int>(processor.muteMask()));
    seq->setProperty("solos", static_cast<int>(p.solos));
    seq->setProperty("bpm", p.bpm);
    seq->setProperty("swing", p.swing);
    seq->setProperty("alo", perLane([&](size_t i) { return low32(p.accent[i]); }));
    seq->setProperty("ahi", perLane([&](size_t i) { return high32(p.accent[i]); }));
    seq->setProperty("accent", p.accentAmount);
    seq->setProperty("vel", perLane([&](size_t i) { return velocityText(p.vel[i].data(), p.vel[i].size()); }));
    seq->setProperty("enabled", p.enabled);
    seq->setProperty("playing", processor.sequencer().runningFlag());
    seq->setProperty("fill", perLane([&](size_t i) { return juce::var(static_cast<int>(p.fill[i])); }));
    seq->setProperty("facc", perLane([&](size_t i) { return juce::var(static_cast<int>(p.fillacc[i])); }));
    seq->setProperty("fvel", perLane([&](size_t i) { return velocityText(p.fillvel[i].data(), p.fillvel[i].size()); }));
    // Each step's details, the lane's then the fill bar's.
    static constexpr const char* detailNames[] = {"chance", "cond", "timing", "repeats"};
    for (int field = 0; field < 4; ++field)
        seq->setProperty(detailNames[field], perLane([&](size_t i) { return detailText(p.detail[i], field); }));
    // The fill bar uses the same names with an "f" in front: "fchance", "fcond", "ftiming" and
    // "frepeats".
    for (int field = 0; field < 4; ++field)
        seq->setProperty(juce::Identifier("f" + juce::String(detailNames[field])),
                         perLane([&](size_t i) { return detailText(p.filldetail[i], field); }));
    seq->setProperty("fade", perLane([&](size_t i) { return juce::var(static_cast<int>(p.repeatFade[i])); }));
    seq->setProperty("seed", static_cast<juce::int64>(p.seed));
    seq->setProperty("every", processor.fillEveryBars());
    seq->setProperty("rev", static_cast<juce::int64>(revision));
    return seq;
}

// The caller passes the bank in, so that the bank object and the song object describe the same
// reading of it.
juce::var bankObject(const KorvoProcessor& processor, const korvo::PatternBank& bank) {
    auto* object = new juce::DynamicObject();
    object->setProperty("selected", bank.selected);
    object->setProperty("playing", processor.patternPlayer().playing());
    object->setProperty("queued", processor.patternPlayer().queued());
    juce::Array<juce::var> names, used;
    // Names and used flags are filled in the same pass, so index i means the same pattern in both
    // arrays. A pattern counts as used when it has steps, whatever its name.
    for (size_t i = 0; i < korvo::kPatterns; ++i) {
        names.add(juce::String::fromUTF8(bank.names[i].c_str()));
        used.add(korvo::hasSteps(bank.patterns[i]));
    }
    object->setProperty("names", names);
    object->setProperty("used", used);
    object->setProperty("atOnce", bank.settings.atOnce);
    object->setProperty("notes", bank.settings.selectOctave);
    return object;
}

juce::var songObject(const korvo::Song& song) {
    auto* object = new juce::DynamicObject();
    object->setProperty("on", song.on);
    object->setProperty("loop", song.loop);
    juce::Array<juce::var> entries;
    // Only the first count entries belong to the song; the rest of the storage is not sent. An
    // entry is a pair, so pattern 2 played 4 times becomes [2,4].
    for (int i = 0; i < song.count; ++i) {
        const auto& e = song.entries[static_cast<size_t>(i)];
        entries.add(juce::Array<juce::var>{static_cast<int>(e.pattern), static_cast<int>(e.repeats)});
    }
    object->setProperty("entries", entries);
    return object;
}

} // namespace

// Here the bank and song sit inside the pattern object, while buildPanelState puts them beside
// "seq". The bank is read once for both, after the pattern.
juce::var buildPanelPattern(KorvoProcessor& processor) {
    auto pattern = sequencerObject(processor);
    const auto bank = processor.patternBank();
    pattern.getDynamicObject()->setProperty("bank", bankObject(processor, bank));
    pattern.getDynamicObject()->setProperty("song", songObject(bank.settings.song));
    return pattern;
}

juce::var buildPanelState(KorvoProcessor& processor, const PanelStateSources& sources) {
    auto state = new juce::DynamicObject();
    juce::Array<juce::var> params;
    for (auto* parameter : panelParameters(processor))
        params.add(parameterEntry(*parameter));
    state->setProperty("params", params);
    state->setProperty("seq", sequencerObject(processor));
    const auto bank = processor.patternBank();
    state->setProperty("bank", bankObject(processor, bank));
    state->setProperty("song", songObject(bank.settings.song));
    state->setProperty("zoom", sources.zoom);
    state->setProperty("ui", sources.ui);
    state->setProperty("kits", sources.kits.kitListReply({}));
    const auto view = processor.state().state.getProperty("view");
    // A view that was never stored is sent as null, which keeps it apart from one stored as an
    // empty text.
    state->setProperty("view", view.isVoid() ? juce::var() : juce::var(view.toString()));
    state->setProperty("touch", false);
    state->setProperty("standalone", processor.isStandalone());
    // Every plug-in wrapper with the voice outputs offers them (VST3, LV2 ...).
    if (processor.isMultiOutputCapable())
        state->setProperty("outputs", processor.separateOutputs() ? "sep" : "main");
    // A processor created directly, outside a plug-in or standalone wrapper, has an undefined
    // wrapper type and gets no "midiout" key.
    if (processor.producesMidi() && processor.wrapperType != juce::AudioProcessor::wrapperType_Undefined)
        state->setProperty("midiout", processor.midiOutput());
    state->setProperty("gm", processor.isGmNoteMap());
    state->setProperty("drag", true);
    state->setProperty("learn", learnObject(processor));
    // The update and sync keys are added only when the host supplied them, so a page has to accept
    // a state without them.
    if (sources.update)
        state->setProperty("update", *sources.update);
    if (!sources.sync.isVoid())
        state->setProperty("sync", sources.sync);
    return state;
}

} // namespace halden
