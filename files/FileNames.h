#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// Extensions: a full stop, the lower-case product name and the kind.
inline constexpr char kPresetExtension[] = ".korvopreset";
inline constexpr char kSoundExtension[] = ".korvosound";
inline constexpr char kStateExtension[] = ".korvostate";
// File dialog filters.
inline constexpr char kPresetFilter[] = "*.korvopreset";
inline constexpr char kSoundFilter[] = "*.korvosound";
inline constexpr char kStateFilter[] = "*.korvostate";
// State files saved before they had an extension have any name.
inline constexpr char kStateOpenFilter[] = "*.korvostate;*";

// "Korvo preset.korvopreset"
juce::String defaultPresetFileName();
// "Korvo state.korvostate"
juce::String defaultStateFileName();
// "Korvo " + the voice name + ".korvosound", for example "Korvo Bass Drum.korvosound".
juce::String defaultSoundFileName(const juce::String& voiceName);

} // namespace halden
