#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace halden {

// Writes `audio` as a RIFF WAV file of 32-bit IEEE floating-point samples:
// an 18-byte format chunk (format 3 with its extension size), the fact
// chunk that non-PCM files carry, and the interleaved data. Every size is
// known before the first byte, so the stream is never asked to seek and a
// pipe will do. Fails for no channels, no samples, or data that would not
// fit the format's 32-bit sizes.
bool writeFloatWav(const juce::AudioBuffer<float>& audio, double sampleRate, juce::OutputStream& out);

} // namespace halden
