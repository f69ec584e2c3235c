#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace halden {

// Writes `audio` as a FLAC file of 24-bit samples dithered from the floats,
// with the comments ("TITLE", "BPM" ...) in its Vorbis comment block. The
// file is made in memory, so that its stream information is complete, and
// then written to the stream: a pipe will do. False when the encoder refuses
// the audio or the rate, or the write fails.
bool writeFlac(const juce::AudioBuffer<float>& audio, double sampleRate,
               const std::vector<std::pair<juce::String, juce::String>>& comments, juce::OutputStream& out);

} // namespace halden
