#include "PresetInput.h"

#include "FileHeader.h"

#include <algorithm>
#include <cmath>
#include <concepts>

namespace halden {

namespace {

// The largest file the program opens.
constexpr juce::int64 kLargestFile = 4194304;

constexpr char kStateTag[] = "KorvoState";

// Whether the processor now holds every parameter value the element lists.
// Loading a saved state reports nothing, and a refused state changes nothing,
// so this is how a refused preset shows.
bool holdsValuesOf(juce::AudioProcessor& processor, const juce::XmlElement& element) {
    for (const auto* param : element.getChildWithTagNameIterator("PARAM")) {
        const auto id = param->getStringAttribute("id");
        for (auto* candidate : processor.getParameters()) {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(candidate);
            if (ranged == nullptr || ranged->getParameterID() != id)
                continue;
            const double wanted = param->getDoubleAttribute("value");
            const double held = ranged->convertFrom0to1(ranged->getValue());
            if (std::abs(wanted - held) > 1.0e-4 * std::max(1.0, std::abs(wanted)))
                return false;
        }
    }
    return true;
}

// Applying the processor element of a preset. The processor's own preset
// loader is used once the host interface offers one; until then the element
// goes in as a saved state, through the framework's state envelope.
template <typename Host> bool applyPresetElement(Host& host, juce::XmlElement& element) {
    if constexpr (requires {
                      { host.applyPresetXml(element) } -> std::convertible_to<bool>;
                  }) {
        return host.applyPresetXml(element);
    } else {
        if (!element.hasTagName(kStateTag))
            return false;
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary(element, state);
        host.processor().setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        return holdsValuesOf(host.processor(), element);
    }
}

} // namespace

juce::String loadPresetFile(EditorHost& host, const juce::File& file) {
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || file.getSize() > kLargestFile || !file.loadFileAsData(bytes))
        return "Can't read the file";
    const auto checked = checkFileHeader(bytes.toString(), kPresetKind);
    if (checked.root == nullptr)
        return checked.error;
    const auto* first = firstChildElement(*checked.root);
    if (first == nullptr)
        return "Damaged preset";
    juce::XmlElement element(*first);
    return applyPresetElement(host, element) ? juce::String() : juce::String("Damaged preset");
}

} // namespace halden
