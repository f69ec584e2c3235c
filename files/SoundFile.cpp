/*
 * Saves one voice's parameters as XML and loads them back into the voice with the same ID. Loading
 * runs in two passes: the first checks the elements and collects the changes, the second applies
 * them. Keeping the passes apart is what lets a bad value near the end of the file leave the
 * earlier parameters untouched.
 */
#include "SoundFile.h"

#include "FileHeader.h"
#include "FileReply.h"
#include "NumberText.h"
#include "ParameterGesture.h"
#include "ParameterLookup.h"
#include "ProductIdentity.h"
#include "TextBytes.h"

#include <cmath>
#include <vector>

namespace halden {

namespace {

juce::String notASound() { return juce::String("Not a ") + kProductName + " " + kSoundKind; }

// The voice whose ID the file names, the highest index on a tie; -1 for none.
int voiceNamed(EditorHost& host, const juce::String& id) {
    for (int voice = host.numVoices() - 1; voice >= 0; --voice)
        if (host.voiceId(voice) == id)
            return voice;
    return -1;
}

} // namespace

juce::String soundToText(EditorHost& host, int voice) {
    if (voice < 0 || voice >= host.numVoices())
        return {};
    auto root = makeFileHeader(kSoundKind);
    root->setAttribute("voice", host.voiceId(voice));
    root->setAttribute("name", host.voiceName(voice));
    for (const auto& id : host.voiceParameterIds(voice)) {
        auto* parameter = findParameter(host.processor(), id);
        if (parameter == nullptr)
            continue;
        auto* param = root->createNewChildElement("PARAM");
        param->setAttribute("id", id);
        // The plain value is stored, not the normalised 0 to 1 one, and loading checks it against
        // the parameter's range.
        param->setAttribute("value", numberText(parameter->convertFrom0to1(parameter->getValue())));
        param->setAttribute("text", parameter->getCurrentValueAsText());
    }
    return root->toString();
}

juce::var soundFromBytes(EditorHost& host, const juce::MemoryBlock& bytes) {
    const auto checked = checkFileHeader(textFromBytes(bytes).value_or(juce::String()), kSoundKind);
    if (checked.root == nullptr)
        return fileReply(checked.error);
    const auto& root = *checked.root;

    const int voice = voiceNamed(host, root.getStringAttribute("voice"));
    if (voice < 0)
        return fileReply(notASound());

    struct Change {
        juce::RangedAudioParameter* parameter;
        float plainValue;
    };
    std::vector<Change> changes;
    const auto ids = host.voiceParameterIds(voice);
    for (const auto* param : root.getChildIterator()) {
        // Other elements, and IDs that do not belong to this voice, are passed over without
        // refusing the file.
        if (param->getTagName() != "PARAM" || !ids.contains(param->getStringAttribute("id")))
            continue;
        auto* parameter = findParameter(host.processor(), param->getStringAttribute("id"));
        const double value = readNumber(param->getStringAttribute("value"));
        if (parameter == nullptr || !std::isfinite(value))
            return fileReply("Damaged sound");
        const auto& range = parameter->getNormalisableRange();
        // Both ends of the range are allowed. The check is made on the double, before it is
        // narrowed to float.
        if (value < static_cast<double>(range.start) || value > static_cast<double>(range.end))
            return fileReply("Damaged sound");
        // An ID that occurs twice is collected twice and applied in file order, so the last value
        // stands.
        changes.push_back({parameter, static_cast<float>(value)});
    }
    // A file that names a voice but sets none of its parameters is refused too.
    if (changes.empty())
        return fileReply(notASound());

    for (const auto& change : changes)
        setPlainValueInGesture(*change.parameter, change.plainValue);
    auto reply = fileReply("Loaded");
    reply.getDynamicObject()->setProperty("voice", voice);
    return reply;
}

} // namespace halden
