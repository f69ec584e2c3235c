#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halden {

// The processor's parameter with this ID (exact match), or nullptr.
inline juce::RangedAudioParameter* findParameter(juce::AudioProcessor& processor, const juce::String& id) {
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            ranged != nullptr && ranged->paramID == id)
            return ranged;
    return nullptr;
}

} // namespace halden
