#pragma once

#include "LoopFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

namespace halden {

// What a loop file says about itself: its title, tempo and kit, written as
// the WAV file's INFO texts or the FLAC file's comments.
struct LoopTags {
    juce::String title;
    double tempo = 120.0;
    juce::String kit;
};

using LoopWriter = std::function<bool(const juce::AudioBuffer<float>&, double, juce::OutputStream&)>;

// Writes two channels at a sample rate into a stream in the format, tagged.
LoopWriter loopWriter(LoopFormat format, LoopTags tags);

} // namespace halden
