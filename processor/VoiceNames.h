#pragma once

#include <array>
#include <string_view>

namespace korvo {

// Names of the sixteen voices, by voice index.
inline constexpr std::array<std::string_view, 16> kVoiceIds = {"bd", "sd", "lt", "mt", "ht", "lc", "mc", "hc",
                                                               "rs", "cl", "ma", "cp", "cb", "ch", "oh", "cy"};
inline constexpr std::array<std::string_view, 16> kVoiceBusNames = {"BD", "SD", "LT", "MT", "HT", "LC", "MC", "HC",
                                                                    "RS", "CL", "MA", "CP", "CB", "CH", "OH", "CY"};
inline constexpr std::array<std::string_view, 16> kVoiceNames = {
    "Bass Drum", "Snare Drum", "Low Tom", "Mid Tom",   "Hi Tom",  "Low Conga",  "Mid Conga", "Hi Conga",
    "Rim Shot",  "Claves",     "Maracas", "Hand Clap", "Cowbell", "Closed Hat", "Open Hat",  "Cymbal"};

} // namespace korvo
