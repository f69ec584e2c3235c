/*
 * Puts the host's preset element under a headed root as text, and reads it back through header,
 * version and apply checks, each failure returning its own reply.
 */
#include "PresetFile.h"

#include "FileHeader.h"
#include "FileReply.h"
#include "ProductIdentity.h"
#include "StateFormat.h"
#include "TextBytes.h"

namespace halden {

juce::String presetToText(EditorHost& host) {
    auto preset = host.createPresetXml();
    if (preset == nullptr)
        return {};
    auto root = makeFileHeader(kPresetKind);
    // The root takes over the released element and deletes it with itself.
    root->addChildElement(preset.release());
    return root->toString();
}

juce::var presetFromBytes(EditorHost& host, const juce::MemoryBlock& bytes) {
    const auto checked = checkFileHeader(textFromBytes(bytes).value_or(juce::String()), kPresetKind);
    if (checked.root == nullptr)
        return fileReply(checked.error);
    const auto* state = firstChildElement(*checked.root);
    // Tested before applying, so that a newer state is reported as newer, not as damaged; elements
    // with another tag go straight to the host.
    if (state != nullptr && state->hasTagName("KorvoState") && isNewerState(*state))
        return fileReply(juce::String("Made by a newer ") + kProductName);
    if (state == nullptr || !host.applyPresetXml(*state))
        return fileReply("Damaged preset");
    auto reply = fileReply("Loaded");
    reply.getDynamicObject()->setProperty("reload", true);
    return reply;
}

} // namespace halden
