#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvo {

inline constexpr int kNumVoices = 16;
inline constexpr int kNumContinuous = 128;
inline constexpr int kNumEnumerated = 21;

// One continuous engine parameter: raw 0..127 mapped onto [minimum, maximum].
struct EngineParamSpec {
    std::string_view key;
    float minimum;
    float maximum;
    int curve; // 0 linear, 1 exponential
    int defaultRaw;
};

// One enumerated engine parameter: an index 0..choices-1.
struct EngineEnumSpec {
    std::string_view key;
    int choices;
    int defaultIndex;
};

extern const std::array<EngineParamSpec, kNumContinuous> kEngineParams;
extern const std::array<EngineEnumSpec, kNumEnumerated> kEngineEnums;

// Row index of a key in the continuous or enumerated table, or -1.
int findContinuous(std::string_view key);
int findEnumerated(std::string_view key);

// The converted value of a raw setting, in single precision.
float convertRaw(const EngineParamSpec& spec, int raw);

// Voice prefixes in voice order.
inline constexpr std::array<std::string_view, kNumVoices> kVoicePrefixes = {
    "bd", "sd", "lt", "mt", "ht", "lc", "mc", "hc", "rs", "cl", "ma", "cp", "cb", "ch", "oh", "cy"};

enum Voice : int { BD, SD, LT, MT, HT, LC, MC, HC, RS, CL, MA, CP, CB, CH, OH, CY };

} // namespace korvo
