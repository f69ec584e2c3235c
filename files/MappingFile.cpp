/*
 * Loads and saves the MIDI learn map as a single element inside a headed XML document. Reading
 * from disk adds just the missing-file and size checks, then shares the parser for bytes.
 */
#include "MappingFile.h"

#include "BoundedRead.h"
#include "FileHeader.h"
#include "FileReplace.h"
#include "LearnFormat.h"
#include "LoopRender.h"
#include "ProductIdentity.h"
#include "TextBytes.h"

namespace halden {

namespace {

// A map of every mapping is far below this.
constexpr size_t kMaxMappingBytes = 64 * 1024;

} // namespace

ReadMapping readMappingFile(const juce::File& file) {
    // Tested before the read, whose failure would otherwise report a missing file as damaged.
    if (!file.exists())
        return {korvo::MidiLearnMap{}, {}};
    const juce::String damaged = juce::String("Damaged ") + kMappingKind;
    juce::MemoryBlock bytes;
    if (!readFileUpTo(file, kMaxMappingBytes, bytes))
        return {std::nullopt, damaged};
    return readMappingBytes(bytes);
}

ReadMapping readMappingBytes(const juce::MemoryBlock& bytes) {
    const juce::String damaged = juce::String("Damaged ") + kMappingKind;
    const auto checked = checkFileHeader(textFromBytes(bytes).value_or(juce::String()), kMappingKind);
    if (checked.root == nullptr)
        return {std::nullopt, checked.error};
    // Exactly one child is accepted: none or a second one refuses the whole file. The pointer
    // belongs to checked.root, so checked must outlive its use.
    const auto* learn = firstChildElement(*checked.root);
    if (learn == nullptr || learn->getNextElement() != nullptr)
        return {std::nullopt, damaged};
    auto map = readLearnTree(juce::ValueTree::fromXml(*learn));
    if (!map)
        return {std::nullopt, damaged};
    return {map, {}};
}

juce::String writeMappingFile(const juce::File& file, const korvo::MidiLearnMap& map) {
    auto root = makeFileHeader(kMappingKind);
    // The root takes ownership of the released element.
    root->addChildElement(learnTree(map).createXml().release());
    const auto text = root->toString();
    if (!file.getParentDirectory().createDirectory() ||
        !replaceFileContent(file, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8())))
        return kCantWriteFile;
    // Success also returns text, so a non-empty result doesn't mean failure.
    return "Saved as the mapping for new sessions";
}

} // namespace halden
