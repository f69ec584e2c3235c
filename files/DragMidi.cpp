// The MIDI file the panel drags out of the program.
#include "KorvoProcessor.h"

juce::String KorvoProcessor::writeDragMidi() {
    // Written with the MIDI file export.
    return {};
}
