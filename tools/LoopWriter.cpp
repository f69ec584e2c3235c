/*
 * Builds the tag texts for a format once and returns a function that writes audio with them. The
 * texts are captured by value, so the returned writer outlives the LoopTags and can be called for
 * several buffers.
 */
#include "LoopWriter.h"

#include "BpmText.h"
#include "FlacFile.h"
#include "ProductIdentity.h"
#include "WavFile.h"

namespace halden {

LoopWriter loopWriter(LoopFormat format, LoopTags tags) {
    const auto software = juce::String(kProductName) + " " + kProgramVersion;
    const auto tempo = bpmText(tags.tempo);
    if (format == LoopFormat::flac) {
        // FLAC gives tempo and kit a field each, while the WAV branch joins them in the one ICMT
        // text.
        std::vector<std::pair<juce::String, juce::String>> comments{
            {"TITLE", tags.title}, {"BPM", tempo}, {"COMMENT", "Kit: " + tags.kit}, {"ENCODER", software}};
        return [comments](const juce::AudioBuffer<float>& audio, double rate, juce::OutputStream& out) {
            return writeFlac(audio, rate, comments, out);
        };
    }
    // FLAC has already returned, so what falls through to float32 here is wav32f.
    const auto samples = format == LoopFormat::wav24   ? WavSamples::int24
                         : format == LoopFormat::wav16 ? WavSamples::int16
                                                       : WavSamples::float32;
    std::vector<WavInfo> info{{"INAM", tags.title}, {"ICMT", tempo + " BPM, kit: " + tags.kit}, {"ISFT", software}};
    return [samples, info](const juce::AudioBuffer<float>& audio, double rate, juce::OutputStream& out) {
        return writeWav(audio, rate, samples, info, out);
    };
}

} // namespace halden
