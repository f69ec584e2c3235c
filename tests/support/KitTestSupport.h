#pragma once

#include "KorvoProcessor.h"

#include <cmath>
#include <utility>
#include <vector>

namespace halden::test {

// Every parameter's ID and plain value, in parameter order.
inline std::vector<std::pair<juce::String, float>> plainValues(KorvoProcessor& p) {
    std::vector<std::pair<juce::String, float>> values;
    for (auto* parameter : p.getParameters()) {
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID&>(*parameter).paramID;
        values.emplace_back(id, p.state().getRawParameterValue(id)->load());
    }
    return values;
}

// The IDs whose value differs between two snapshots of plainValues.
inline juce::StringArray changedIds(const std::vector<std::pair<juce::String, float>>& before,
                                    const std::vector<std::pair<juce::String, float>>& after) {
    juce::StringArray changed;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i].second != after[i].second)
            changed.add(before[i].first);
    return changed;
}

// The plain values of the kit parameters, in kit order.
inline std::vector<float> kitValues(KorvoProcessor& p) {
    std::vector<float> values;
    for (const auto& id : p.kitParameterIds())
        values.push_back(p.state().getRawParameterValue(id)->load());
    return values;
}

// The defaults of the kit parameters as the parameter tree declares them.
inline std::vector<float> kitDefaults(KorvoProcessor& p) {
    std::vector<float> values;
    for (const auto& id : p.kitParameterIds()) {
        auto* parameter = p.state().getParameter(id);
        values.push_back(parameter->convertFrom0to1(parameter->getDefaultValue()));
    }
    return values;
}

// Sets each kit parameter that differs from its kit value by more than 0.01,
// inside a change gesture, as loading a kit does.
inline void applyKitValues(KorvoProcessor& p, const std::vector<float>& values) {
    const auto ids = p.kitParameterIds();
    for (int i = 0; i < ids.size() && static_cast<size_t>(i) < values.size(); ++i) {
        auto* parameter = p.state().getParameter(ids[i]);
        const float value = values[static_cast<size_t>(i)];
        if (std::abs(p.state().getRawParameterValue(ids[i])->load() - value) > 0.01f) {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
            parameter->endChangeGesture();
        }
    }
}

} // namespace halden::test
