// The MIDI file the panel drags out of the program.
#include "DragMidi.h"

#include "MidiPatternFile.h"
#include "ProductIdentity.h"

namespace halden {

juce::String writeDragMidi(EditorHost& host) {
    const auto folder = host.dragFolder();
    if (folder.createDirectory().failed())
        return {};

    const auto bytes = writePatternMidi(host.patternSnapshot(), selectedNoteRule(host));
    const auto file = folder.getChildFile(juce::String(kProductName) + " pattern.mid");
    if (!file.replaceWithData(bytes.getData(), bytes.getSize()))
        return {};
    return file.getFullPathName();
}

} // namespace halden
