#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// Extensions: a full stop, the lower-case product name and the kind.
inline constexpr char kPresetExtension[] = ".korvopreset";
inline constexpr char kSoundExtension[] = ".korvosound";
// File dialog filters.
inline constexpr char kPresetFilter[] = "*.korvopreset";
inline constexpr char kSoundFilter[] = "*.korvosound";

// "Korvo preset.korvopreset"
juce::String defaultPresetFileName();
// "Korvo " + the voice name + ".korvosound", for example "Korvo Bass Drum.korvosound".
juce::String defaultSoundFileName(const juce::String& voiceName);

} // namespace halden
