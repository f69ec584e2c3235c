/*
 * Reads a preset file up to a size limit, has presetFromBytes apply it to the host and reduces the
 * reply to an error text.
 */
#include "PresetInput.h"

#include "BoundedRead.h"
#include "FileActions.h"
#include "PresetFile.h"

namespace halden {

juce::String loadPresetFile(EditorHost& host, const juce::File& file) {
    juce::MemoryBlock bytes;
    if (!readFileUpTo(file, FileActions::kMaxOpenBytes, bytes))
        return "Can't read the file";
    const auto reply = presetFromBytes(host, bytes);
    const auto msg = reply["msg"].toString();
    // Success is recognised by the exact text "Loaded"; a reply with any other text is handed on
    // as the refusal.
    return msg == "Loaded" ? juce::String() : msg;
}

} // namespace halden
