#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>

namespace halden {

// The file formats korvo-render writes: WAV of 32-bit float, 24- or 16-bit
// integers, or 24-bit FLAC. Integer samples are dithered.
enum class LoopFormat { wav32f, wav24, wav16, flac };

// By its option name: "flac", "wav16", "wav24", "wav32f".
std::optional<LoopFormat> loopFormatNamed(const juce::String& name);
// ".wav" or ".flac".
juce::String loopFormatExtension(LoopFormat format);
// What a file holds: "stereo 32-bit float", "stereo 24-bit FLAC" ...
juce::String loopFormatDescription(LoopFormat format);

} // namespace halden
