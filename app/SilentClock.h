#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace halden {

// An audio device that plays into nothing, paced in real time: the
// processor keeps running (sequencer, MIDI input, the panel) on a machine
// where no audio device opens.
inline constexpr char kSilentClockType[] = "Silent clock";

std::unique_ptr<juce::AudioIODeviceType> makeSilentClockType();

// Offers the silent clock among the device types and, when no audio device
// is open, plays on it and says so on standard output. A saved device set-up
// never names it at the next start (the type is added after the devices are
// restored), so a real device is always tried first.
void playOnSilentClockWithoutDevice(juce::AudioDeviceManager& devices);

} // namespace halden
