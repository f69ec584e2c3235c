#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halden {

// Sets a parameter to a plain value inside a change gesture of its own, so
// that a host records the change as one edit.
inline void setPlainValueInGesture(juce::RangedAudioParameter& parameter, float plainValue) {
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(parameter.convertTo0to1(plainValue));
    parameter.endChangeGesture();
}

} // namespace halden
