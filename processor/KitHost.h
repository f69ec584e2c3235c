#pragma once

#include "FactoryKits.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace halden {

// What the kit code may ask of the processor.
class KitHost {
  public:
    virtual ~KitHost() = default;

    virtual juce::AudioProcessor& processor() = 0;
    virtual juce::StringArray kitParameterIds() const = 0;
    virtual const std::vector<FactoryKit>& factoryKits() const = 0;
};

} // namespace halden
