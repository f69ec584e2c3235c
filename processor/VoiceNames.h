#pragma once

#include "EngineParams.h"

#include <array>
#include <string_view>

namespace korvo {

// IDs of the voices, by voice index: the engine's parameter prefixes.
inline constexpr const auto& kVoiceIds = kVoicePrefixes;
inline constexpr std::array<std::string_view, kNumVoices> kVoiceBusNames = {
    "BD", "SD", "LT", "MT", "HT", "LC", "MC", "HC", "RS", "CL", "MA", "CP", "CB", "CH", "OH", "CY"};
inline constexpr std::array<std::string_view, kNumVoices> kVoiceNames = {
    "Bass Drum", "Snare Drum", "Low Tom", "Mid Tom",   "Hi Tom",  "Low Conga",  "Mid Conga", "Hi Conga",
    "Rim Shot",  "Claves",     "Maracas", "Hand Clap", "Cowbell", "Closed Hat", "Open Hat",  "Cymbal"};

} // namespace korvo
