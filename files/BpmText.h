#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// The tempo as default file names show it: a whole number when the tempo is
// within 0.05 of one (120 and 119.97 give "120"), otherwise one decimal
// ("97.5", "119.9").
juce::String bpmText(double tempo);

} // namespace halden
