#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halden {

// What the kit code may ask of the processor.
class KitHost {
  public:
    virtual ~KitHost() = default;

    virtual juce::AudioProcessor& processor() = 0;
    virtual juce::StringArray kitParameterIds() const = 0;
};

} // namespace halden
