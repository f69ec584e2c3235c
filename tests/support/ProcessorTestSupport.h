#pragma once

#include "KorvoProcessor.h"

#include <memory>

namespace halden::test {

// Builds the processor as the given wrapper would (its wrapper type and the
// plug-in type the program reports), then restores the program's type. A
// build that can send MIDI makes the processor with that capability.
inline std::unique_ptr<KorvoProcessor> makeProcessor(juce::AudioProcessor::WrapperType wrapper,
                                                     bool midiOutputCapable = false) {
    const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapper;
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    auto processor = std::make_unique<KorvoProcessor>(midiOutputCapable);
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;
    return processor;
}

inline std::unique_ptr<KorvoProcessor> makeStandalone() {
    return makeProcessor(juce::AudioProcessor::wrapperType_Standalone);
}

inline std::unique_ptr<KorvoProcessor> makePlugin() { return makeProcessor(juce::AudioProcessor::wrapperType_VST3); }

inline void setPlain(KorvoProcessor& p, const char* id, float plain) {
    auto* parameter = p.state().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

inline float peakOf(const juce::AudioBuffer<float>& buffer, int channel) {
    return buffer.getMagnitude(channel, 0, buffer.getNumSamples());
}

} // namespace halden::test
