#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace halden {

class KitHost;

// One value a kit sets, in plain units (0..127, or a choice index).
struct KitSetting {
    juce::String id;
    float value = 0.0f;
};

// A kit built into the program: its name and the parameters it sets. Every
// kit parameter it does not list takes its default.
struct FactoryKit {
    juce::String name;
    std::vector<KitSetting> settings;
};

// The built-in kits in library order; the first is the sound a new processor
// starts with. Built on first use and kept until the program ends.
const std::vector<FactoryKit>& factoryKits();

// The values of the host's factory kit at index, aligned with the host's kit
// parameter IDs: the defaults with the kit's settings applied, each rounded
// and limited to its parameter's range. An index outside the list gives the
// defaults alone.
std::vector<float> factoryKitValues(KitHost& host, int index);

} // namespace halden
