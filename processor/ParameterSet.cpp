#include "ParameterSet.h"

#include "DrumEngine.h"
#include "EngineParams.h"
#include "ParameterTable.h"
#include "VoiceNames.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

namespace korvo {

namespace {

// Bars between automatic fills, by "fill_every" choice.
constexpr std::array<int, 5> kFillEveryBars = {0, 2, 4, 8, 16};

juce::String toString(std::string_view s) { return juce::String(s.data(), s.size()); }

// The engine's own default for a key: its raw value or its choice index.
int engineDefault(std::string_view key) {
    if (const int row = findContinuous(key); row >= 0)
        return kEngineParams[static_cast<size_t>(row)].defaultRaw;
    if (const int row = findEnumerated(key); row >= 0)
        return kEngineEnums[static_cast<size_t>(row)].defaultIndex;
    return 0;
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout() {
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& p : kSoundParameters) {
        const juce::ParameterID id{toString(p.id), 1};
        const int def = engineDefault(p.id);
        if (!p.options.empty()) {
            juce::StringArray choices;
            for (auto o : p.options)
                choices.add(toString(o));
            layout.add(std::make_unique<juce::AudioParameterChoice>(id, toString(p.name), choices, def));
        } else {
            layout.add(std::make_unique<juce::AudioParameterInt>(id, toString(p.name), 0, 127, def));
        }
    }
    for (int v = 0; v < kNumVoices; ++v)
        layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{muteParameterId(v), 1},
                                                              "Mute " + voiceName(v), false));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"fill", 1}, "Fill", false));
    juce::StringArray fillEveryChoices{"Off"};
    for (size_t choice = 1; choice < kFillEveryBars.size(); ++choice)
        fillEveryChoices.add(juce::String(kFillEveryBars[choice]) + " bars");
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"fill_every", 1}, "Fill every",
                                                            fillEveryChoices, 0));
    return layout;
}

juce::StringArray kitParameterIds() {
    juce::StringArray ids;
    for (const auto& p : kSoundParameters)
        if (p.id != "note_map")
            ids.add(toString(p.id));
    return ids;
}

juce::StringArray voiceParameterIds(int voice) {
    juce::StringArray ids;
    if (voice < 0 || voice >= kNumVoices)
        return ids;
    const juce::String prefix = toString(kVoiceIds[static_cast<size_t>(voice)]) + "_";
    for (const auto& p : kSoundParameters)
        if (toString(p.id).startsWith(prefix))
            ids.add(toString(p.id));
    return ids;
}

juce::String voiceId(int voice) {
    return voice >= 0 && voice < kNumVoices ? toString(kVoiceIds[static_cast<size_t>(voice)]) : juce::String();
}

juce::String voiceName(int voice) {
    return voice >= 0 && voice < kNumVoices ? toString(kVoiceNames[static_cast<size_t>(voice)]) : juce::String();
}

juce::String muteParameterId(int voice) { return "mute_" + voiceId(voice); }

int fillEveryChoice(int bars) {
    const auto found = std::find(kFillEveryBars.begin() + 1, kFillEveryBars.end(), bars);
    return found != kFillEveryBars.end() ? static_cast<int>(found - kFillEveryBars.begin()) : 0;
}

int fillEveryBars(float choice) {
    const long index = std::isfinite(choice) ? std::lround(choice) : -1;
    return index >= 0 && index < static_cast<long>(kFillEveryBars.size()) ? kFillEveryBars[static_cast<size_t>(index)]
                                                                          : 0;
}

ParameterReaders::ParameterReaders(juce::AudioProcessorValueTreeState& state) {
    for (auto* parameter : state.processor.getParameters()) {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        if (withId == nullptr)
            continue;
        const juce::String& id = withId->paramID;
        std::atomic<float>* value = state.getRawParameterValue(id);
        if (id == "fill") {
            fill_ = value;
        } else if (id == "fill_every") {
            fillEvery_ = value;
        } else {
            if (id == "note_map")
                noteMap_ = value;
            if (id.startsWith("mute_")) {
                for (int v = 0; v < kNumVoices; ++v)
                    if (id == muteParameterId(v))
                        mutes_[static_cast<size_t>(v)] = value;
                continue;
            }
            bindings_.push_back({id, value, value->load()});
        }
    }
}

void ParameterReaders::send(DrumEngine& engine, ParameterBinding& binding, float value) {
    const int rounded = std::isfinite(value) ? static_cast<int>(std::lround(value)) : 0;
    char text[16];
    const int length = std::snprintf(text, sizeof(text), "%d", rounded);
    engine.setParameter(std::string_view(binding.id.toRawUTF8(), binding.id.getNumBytesAsUTF8()),
                        std::string_view(text, static_cast<size_t>(length)));
    binding.lastSent = value;
}

int ParameterReaders::feedChanged(DrumEngine& engine) {
    int sent = 0;
    for (auto& b : bindings_) {
        const float value = b.value->load(std::memory_order_relaxed);
        // Compared by bits, so a NaN is sent once and not again.
        if (std::bit_cast<uint32_t>(value) != std::bit_cast<uint32_t>(b.lastSent)) {
            send(engine, b, value);
            ++sent;
        }
    }
    return sent;
}

void ParameterReaders::feedAll(DrumEngine& engine) {
    for (auto& b : bindings_)
        send(engine, b, b.value->load(std::memory_order_relaxed));
}

uint16_t ParameterReaders::muteMask() const {
    uint16_t mask = 0;
    for (size_t v = 0; v < mutes_.size(); ++v)
        if (mutes_[v] != nullptr && mutes_[v]->load(std::memory_order_relaxed) >= 0.5f)
            mask = static_cast<uint16_t>(mask | (1u << v));
    return mask;
}

bool ParameterReaders::takeFillRequest() {
    const bool on = fill_ != nullptr && fill_->load(std::memory_order_relaxed) >= 0.5f;
    const bool rose = on && !fillWasOn_;
    fillWasOn_ = on;
    return rose;
}

int ParameterReaders::fillEveryBars() const {
    return fillEvery_ != nullptr ? korvo::fillEveryBars(fillEvery_->load(std::memory_order_relaxed)) : 0;
}

bool ParameterReaders::isGmNoteMap() const {
    return noteMap_ != nullptr && noteMap_->load(std::memory_order_relaxed) >= 0.5f;
}

} // namespace korvo
