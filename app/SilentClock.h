#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace halden {

// An audio device that plays into nothing, paced in real time: the
// processor keeps running (sequencer, MIDI input, the panel) on a machine
// where no audio device opens.
inline constexpr char kSilentClockType[] = "Silent clock";

std::unique_ptr<juce::AudioIODeviceType> makeSilentClockType();

} // namespace halden
