// The MIDI file the panel drags out of the program.
#include "KorvoProcessor.h"
#include "MidiPatternFile.h"
#include "ProductIdentity.h"

juce::String KorvoProcessor::writeDragMidi() {
    // One folder per processor, chosen at the first drag: later drags rewrite
    // the same file, and the destructor removes the folder.
    if (dragFolder_ == juce::File())
        dragFolder_ =
            juce::File::getSpecialLocation(juce::File::tempDirectory)
                .getChildFile("Halden Works " + juce::String(halden::kProductName) + " " + juce::Uuid().toString());
    if (dragFolder_.createDirectory().failed())
        return {};

    const auto bytes = halden::writePatternMidi(patternSnapshot(), halden::selectedNoteRule(*this));
    const auto file = dragFolder_.getChildFile(juce::String(halden::kProductName) + " pattern.mid");
    if (!file.replaceWithData(bytes.getData(), bytes.getSize()))
        return {};
    return file.getFullPathName();
}
