#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace halden {

// How a WAV file holds its samples: 32-bit IEEE float, or 24- or 16-bit
// integers dithered from the float samples (see DitherQuantiser).
enum class WavSamples { float32, int24, int16 };

// One text of the file's INFO list: a four-letter ID ("INAM" title, "ICMT"
// comment, "ISFT" software, "IGNR" genre) and its text.
struct WavInfo {
    juce::String id;
    juce::String text;
};

// Writes `audio` as a RIFF WAV file: the format chunk (for float the 18-byte
// form of format 3 with the fact chunk that non-PCM files carry; for
// integers format 1), an INFO list when there are texts, and the
// interleaved data. Every size is known before the first byte, so the stream
// is never asked to seek and a pipe will do. Fails for no channels, no
// samples, an INFO ID that is not four letters, or data that would not fit
// the format's 32-bit sizes.
bool writeWav(const juce::AudioBuffer<float>& audio, double sampleRate, WavSamples samples,
              const std::vector<WavInfo>& info, juce::OutputStream& out);

// The float file without texts: the program's own loop files.
inline bool writeFloatWav(const juce::AudioBuffer<float>& audio, double sampleRate, juce::OutputStream& out) {
    return writeWav(audio, sampleRate, WavSamples::float32, {}, out);
}

} // namespace halden
