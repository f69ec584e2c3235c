#include "PresetInput.h"

#include "FileHeader.h"

#include <concepts>

namespace halden {

namespace {

// The largest file the program opens.
constexpr juce::int64 kLargestFile = 4194304;

constexpr char kStateTag[] = "KorvoState";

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
        return true;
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
