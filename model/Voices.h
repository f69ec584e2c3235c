#pragma once

#include <array>
#include <string_view>

namespace korvo {

inline constexpr int kNumVoices = 16;

// The voices by index: masks, lanes, parameters, triggers and output buses
// all count them in this order.
enum Voice : int { BD, SD, LT, MT, HT, LC, MC, HC, RS, CL, MA, CP, CB, CH, OH, CY };

// Each voice's ID: the prefix of its parameters ("bd_tune").
inline constexpr std::array<std::string_view, kNumVoices> kVoiceIds = {"bd", "sd", "lt", "mt", "ht", "lc", "mc", "hc",
                                                                       "rs", "cl", "ma", "cp", "cb", "ch", "oh", "cy"};
// The names of the voices' own output buses.
inline constexpr std::array<std::string_view, kNumVoices> kVoiceBusNames = {
    "BD", "SD", "LT", "MT", "HT", "LC", "MC", "HC", "RS", "CL", "MA", "CP", "CB", "CH", "OH", "CY"};
inline constexpr std::array<std::string_view, kNumVoices> kVoiceNames = {
    "Bass Drum", "Snare Drum", "Low Tom", "Mid Tom",   "Hi Tom",  "Low Conga",  "Mid Conga", "Hi Conga",
    "Rim Shot",  "Claves",     "Maracas", "Hand Clap", "Cowbell", "Closed Hat", "Open Hat",  "Cymbal"};

} // namespace korvo
