#pragma once

#include "PatternSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace korvo {
class VoiceRelay;
}

namespace halden {

// What the editor and the file code may ask of the processor.
class EditorHost {
  public:
    virtual ~EditorHost() = default;

    virtual juce::AudioProcessor& processor() = 0;
    // The state as a preset file carries it, and loading such an element.
    virtual std::unique_ptr<juce::XmlElement> createPresetXml() = 0;
    virtual bool applyPresetXml(const juce::XmlElement& element) = 0;
    // Loads a whole state as the processor saves it (getStateInformation);
    // false, and nothing changed, when the state does not load.
    virtual bool restoreState(const void* data, int sizeInBytes) = 0;
    virtual int numVoices() const = 0;
    virtual juce::String voiceId(int index) const = 0;
    virtual juce::String voiceName(int index) const = 0;
    virtual juce::StringArray voiceParameterIds(int index) const = 0;
    // The edit pattern with the tempo it plays at, for MIDI files and the loop render.
    virtual korvo::PatternSnapshot patternSnapshot() const = 0;
    // The song's entries in order while song mode is on, else none.
    virtual std::vector<korvo::SongPart> songSnapshot() const = 0;
    // Present only while the host gave a position with a tempo above 0 in the last block.
    virtual std::optional<double> hostTempo() const = 0;
    virtual bool isGmNoteMap() const = 0;
    virtual int voiceToNote(int voice, bool gm) const = 0;
    virtual int noteToVoice(int note, bool gm) const = 0;
    // A new processor with this one's state, at the tempo, its sequencer started.
    virtual std::unique_ptr<juce::AudioProcessor> makeRenderClone(double tempo) = 0;
    // Stops the sequencer of a processor made by makeRenderClone.
    virtual void stopSequencer(juce::AudioProcessor& clone) = 0;
    // Makes a processor made by makeRenderClone write the parts of its mix
    // (korvo/MixParts.h) into channels 2 and on of the buffers it is given
    // that have room for all of them, its stereo mix unchanged in channels 0
    // and 1. Call before it first plays. False for any other processor.
    virtual bool renderMixParts(juce::AudioProcessor& clone) = 0;
    // Lets a second clone, made by makeRenderClone like the first, render the
    // relay's voices for it on another thread (see korvo::VoiceRelay). Both
    // must then be driven through the same blocks; a null relay lets both
    // render alone again. False when either is not a clone of this processor.
    virtual bool shareRenderVoices(juce::AudioProcessor& clone, juce::AudioProcessor& helper,
                                   std::shared_ptr<korvo::VoiceRelay> relay) = 0;
    // A temporary folder of this processor's own for files dragged out of
    // it; removed with the processor.
    virtual juce::File dragFolder() = 0;
};

} // namespace halden
