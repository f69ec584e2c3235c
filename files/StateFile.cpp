/*
 * Saves the processor's state as raw bytes; on loading, the XML decoded from them serves only to
 * choose a refusal, and the host restores from the original bytes.
 */
#include "StateFile.h"

#include "FileReply.h"
#include "ProductIdentity.h"
#include "StateFormat.h"

namespace halden {

juce::MemoryBlock stateToBytes(EditorHost& host) {
    juce::MemoryBlock bytes;
    host.processor().getStateInformation(bytes);
    return bytes;
}

juce::var stateFromBytes(EditorHost& host, const juce::MemoryBlock& bytes) {
    const auto size = static_cast<int>(bytes.getSize());
    const auto xml = stateXmlFromBinary(bytes.getData(), size);
    // The null test comes first, as the tag and version tests read through the pointer.
    if (xml == nullptr || !xml->hasTagName("KorvoState"))
        return fileReply(juce::String("Not a ") + kProductName + " state");
    if (isNewerState(*xml))
        return fileReply(juce::String("Made by a newer ") + kProductName);
    if (!host.restoreState(bytes.getData(), size))
        return fileReply("Damaged state");
    auto reply = fileReply("Loaded");
    reply.getDynamicObject()->setProperty("reload", true);
    return reply;
}

} // namespace halden
