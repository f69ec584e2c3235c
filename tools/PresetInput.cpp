#include "PresetInput.h"

#include "PresetFile.h"

namespace halden {

namespace {

// The largest file the program opens.
constexpr juce::int64 kLargestFile = 4194304;

} // namespace

juce::String loadPresetFile(EditorHost& host, const juce::File& file) {
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || file.getSize() > kLargestFile || !file.loadFileAsData(bytes))
        return "Can't read the file";
    const auto reply = presetFromBytes(host, bytes);
    const auto msg = reply["msg"].toString();
    return msg == "Loaded" ? juce::String() : msg;
}

} // namespace halden
