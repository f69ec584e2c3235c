// The MIDI file the panel drags out of the program.
#include "DragMidi.h"

#include "MidiPatternFile.h"
#include "ProductIdentity.h"

namespace halden {

juce::String writeDragMidi(EditorHost& host) {
    const auto folder = host.dragFolder();
    if (folder.createDirectory().failed())
        return {};

    const auto midi = exportedMidi(host);
    const auto file = folder.getChildFile(juce::String(kProductName) + (midi.song ? " song.mid" : " pattern.mid"));
    const auto& bytes = midi.bytes;
    if (!file.replaceWithData(bytes.getData(), bytes.getSize()))
        return {};
    return file.getFullPathName();
}

} // namespace halden
