#pragma once

#include "KitHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace halden {

// The processor's kit parameters in kit order, resolved once, with what
// building kit values needs of them: defaults, positions and ranges.
class KitParameters {
  public:
    explicit KitParameters(KitHost& host);

    const juce::StringArray& ids() const { return ids_; }
    int size() const { return ids_.size(); }
    // Position of the ID in the kit order (exact match), or -1.
    int indexOf(const juce::String& id) const { return ids_.indexOf(id); }

    // The default plain value of every kit parameter, in kit order.
    std::vector<float> defaults() const;

    // Stores the value at the position, rounded to the nearest integer (halves
    // away from zero) and limited to the parameter's range. False, storing
    // nothing, when the position has no parameter or the value is not finite.
    bool store(std::vector<float>& values, int index, double value) const;

  private:
    juce::StringArray ids_;
    std::vector<juce::RangedAudioParameter*> parameters_;
};

} // namespace halden
