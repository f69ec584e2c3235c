/*
 * Maps loop formats from option names and to file extensions and descriptions; names match
 * exactly, so "FLAC" in capitals gives nothing.
 */
#include "LoopFormat.h"

namespace halden {

std::optional<LoopFormat> loopFormatNamed(const juce::String& name) {
    if (name == "wav32f")
        return LoopFormat::wav32f;
    if (name == "wav24")
        return LoopFormat::wav24;
    if (name == "wav16")
        return LoopFormat::wav16;
    if (name == "flac")
        return LoopFormat::flac;
    return std::nullopt;
}

juce::String loopFormatExtension(LoopFormat format) { return format == LoopFormat::flac ? ".flac" : ".wav"; }

juce::String loopFormatDescription(LoopFormat format) {
    // Without a default label a compiler can warn when a new format has no case. wav32f leaves the
    // switch for the return below, which gives every path a result.
    switch (format) {
    case LoopFormat::wav24: return "stereo 24-bit integer";
    case LoopFormat::wav16: return "stereo 16-bit integer";
    case LoopFormat::flac: return "stereo 24-bit FLAC";
    case LoopFormat::wav32f: break;
    }
    return "stereo 32-bit float";
}

} // namespace halden
