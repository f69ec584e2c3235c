/*
 * Builds the host's parameters from the parameter table and feeds their values to the drum engine.
 * The table's row is the common index for value pointers, held values and last sent values. Reads
 * go through load(), where a value held by a learned control hides the parameter's own until
 * delivered() reports its hold number and releaseHeld() lets it go. feedChanged() sends the sound
 * rows that differ from what was last sent, while feedAll() sends them regardless.
 */
#include "ParameterSet.h"

#include "DrumEngine.h"
#include "FillEvery.h"
#include "Voices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace halden {

namespace {

juce::String toString(std::string_view s) { return juce::String(s.data(), s.size()); }

constexpr int kFirstMute = korvo::findParameter("mute_bd");
constexpr int kFill = korvo::findParameter("fill");
constexpr int kFillEvery = korvo::findParameter("fill_every");
constexpr int kNoteMap = korvo::findParameter("note_map");
static_assert(kFirstMute >= 0 && kFill >= 0 && kFillEvery >= 0 && kNoteMap >= 0);
// muteMask() reads the mutes as one unbroken run in voice order; this checks that the run ends
// where it should.
static_assert(korvo::findParameter("mute_cy") == kFirstMute + korvo::kNumVoices - 1);

// A plain value as the whole number it stands for; not-a-number reads as 0.
int wholeValue(float value) {
    if (!std::isfinite(value))
        return 0;
    // Clamped before rounding so the result fits an int: 63.6 gives 64 and 5000 gives 1024.
    return static_cast<int>(std::lround(std::clamp(value, -1.0f, 1024.0f)));
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout() {
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& p : korvo::kParameters) {
        // The 1 is JUCE's version hint for the parameter.
        const juce::ParameterID id{toString(p.id), 1};
        switch (p.kind) {
        case korvo::ParameterKind::integer:
            layout.add(std::make_unique<juce::AudioParameterInt>(id, toString(p.name), 0, 127, p.defaultValue));
            break;
        case korvo::ParameterKind::choice: {
            juce::StringArray choices;
            for (auto choice : p.choices)
                choices.add(toString(choice));
            layout.add(std::make_unique<juce::AudioParameterChoice>(id, toString(p.name), choices, p.defaultValue));
            break;
        }
        case korvo::ParameterKind::toggle:
            layout.add(std::make_unique<juce::AudioParameterBool>(id, toString(p.name), p.defaultValue != 0));
            break;
        }
    }
    return layout;
}

juce::StringArray kitParameterIds() {
    juce::StringArray ids;
    for (int row = 0; row < korvo::kNumSoundParameters; ++row)
        if (row != kNoteMap)
            ids.add(toString(korvo::kParameters[static_cast<size_t>(row)].id));
    return ids;
}

juce::StringArray voiceParameterIds(int voice) {
    juce::StringArray ids;
    if (voice < 0 || voice >= korvo::kNumVoices)
        return ids;
    // The underscore keeps a voice's ID from matching a longer word that starts with the same
    // letters.
    const juce::String prefix = voiceId(voice) + "_";
    for (int row = 0; row < korvo::kNumSoundParameters; ++row)
        if (const auto id = toString(korvo::kParameters[static_cast<size_t>(row)].id); id.startsWith(prefix))
            ids.add(id);
    return ids;
}

juce::String voiceId(int voice) {
    return voice >= 0 && voice < korvo::kNumVoices ? toString(korvo::kVoiceIds[static_cast<size_t>(voice)])
                                                   : juce::String();
}

juce::String voiceName(int voice) {
    return voice >= 0 && voice < korvo::kNumVoices ? toString(korvo::kVoiceNames[static_cast<size_t>(voice)])
                                                   : juce::String();
}

juce::String muteParameterId(int voice) { return "mute_" + voiceId(voice); }

ParameterReaders::ParameterReaders(juce::AudioProcessorValueTreeState& state) {
    // Not-a-number marks a row with nothing held. This must be done before the load() calls below,
    // which would take any other content for a held value.
    for (auto& held : held_)
        held.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
    for (int row = 0; row < korvo::kNumHostParameters; ++row) {
        auto* value = state.getRawParameterValue(toString(korvo::kParameters[static_cast<size_t>(row)].id));
        jassert(value != nullptr);
        values_[static_cast<size_t>(row)] = value;
    }
    // Starting from the current values, feedChanged() sends only what changes later; the engine
    // gets the full set from feedAll().
    for (int row = 0; row < korvo::kNumSoundParameters; ++row)
        lastSent_[static_cast<size_t>(row)] = load(row);
}

void ParameterReaders::send(korvo::DrumEngine& engine, int row, float value) {
    engine.setValue(row, wholeValue(value));
    // The unrounded value is remembered, since feedChanged() compares it with what load() returns,
    // not with the whole number the engine got.
    lastSent_[static_cast<size_t>(row)] = value;
}

float ParameterReaders::load(int row) const {
    const float held = held_[static_cast<size_t>(row)].load(std::memory_order_relaxed);
    return std::isnan(held) ? values_[static_cast<size_t>(row)]->load(std::memory_order_relaxed) : held;
}

// Makes a learned value count at once, before the host has heard of it. The returned number names
// this hold; 0 means the row was out of range.
uint32_t ParameterReaders::hold(korvo::DrumEngine& engine, int row, float value) {
    if (row < 0 || row >= korvo::kNumHostParameters)
        return 0;
    const auto r = static_cast<size_t>(row);
    held_[r].store(value, std::memory_order_relaxed);
    anyHeld_ = true;
    // Other rows are only held and take effect when a reader next asks load() for them.
    if (row < korvo::kNumSoundParameters)
        send(engine, row, value);
    return ++holds_[r];
}

void ParameterReaders::delivered(int row, uint32_t hold) {
    if (row >= 0 && row < korvo::kNumHostParameters)
        delivered_[static_cast<size_t>(row)].store(hold, std::memory_order_release);
}

int ParameterReaders::wholeValueOf(int row) const { return wholeValue(load(row)); }

void ParameterReaders::releaseHeld() {
    if (!anyHeld_)
        return;
    // Cleared first and set again by any row still waiting, so that later calls can return early
    // once nothing is held.
    anyHeld_ = false;
    for (size_t row = 0; row < held_.size(); ++row) {
        const float held = held_[row].load(std::memory_order_relaxed);
        if (std::isnan(held))
            continue;
        // Delivered, the parameter has this value or a later one of its own.
        if (delivered_[row].load(std::memory_order_acquire) == holds_[row])
            held_[row].store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
        else
            anyHeld_ = true;
    }
}

int ParameterReaders::feedChanged(korvo::DrumEngine& engine) {
    // Done first, so a row let go here is compared by its parameter's own value in this same pass.
    releaseHeld();
    int sent = 0;
    for (int row = 0; row < korvo::kNumSoundParameters; ++row) {
        const float value = load(row);
        // Compared by bits, so a NaN is sent once and not again.
        if (std::bit_cast<uint32_t>(value) != std::bit_cast<uint32_t>(lastSent_[static_cast<size_t>(row)])) {
            send(engine, row, value);
            ++sent;
        }
    }
    return sent;
}

void ParameterReaders::feedAll(korvo::DrumEngine& engine) {
    for (int row = 0; row < korvo::kNumSoundParameters; ++row)
        send(engine, row, load(row));
}

uint16_t ParameterReaders::muteMask() const {
    uint16_t mask = 0;
    // Voice v owns bit v: with voices 0 and 3 muted the mask is 9.
    for (int v = 0; v < korvo::kNumVoices; ++v)
        if (load(kFirstMute + v) >= 0.5f)
            mask = static_cast<uint16_t>(mask | (1u << v));
    return mask;
}

// Reports only the change from off to on: off, on, on, off, on makes two requests. Each call
// updates the remembered state, so a second caller would take requests away from the first.
bool ParameterReaders::takeFillRequest() {
    const bool on = load(kFill) >= 0.5f;
    const bool rose = on && !fillWasOn_;
    fillWasOn_ = on;
    return rose;
}

int ParameterReaders::fillEveryBars() const { return korvo::fillEveryBars(load(kFillEvery)); }

// A choice's raw value is its index, so 0.5 separates the first entry from the second.
bool ParameterReaders::isGmNoteMap() const { return load(kNoteMap) >= 0.5f; }

} // namespace halden
