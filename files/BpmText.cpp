#include "BpmText.h"

#include <cmath>

namespace halden {

juce::String bpmText(double tempo) {
    const double whole = std::round(tempo); // halves away from zero
    if (std::abs(tempo - whole) < 0.05)
        return juce::String(static_cast<juce::int64>(whole));
    return juce::String(tempo, 1);
}

} // namespace halden
