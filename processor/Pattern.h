#pragma once

#include "EngineParams.h"

#include <array>
#include <cstdint>

namespace korvo {

// One lane for each voice.
inline constexpr int kLanes = kNumVoices;
inline constexpr int kMaxSteps = 64;
inline constexpr int kFillSteps = 16;

// Everything the sequencer plays that is not a sound parameter. A plain
// record, copied by value.
struct Pattern {
    std::array<uint64_t, kLanes> lane{};
    std::array<uint64_t, kLanes> accent{};
    std::array<int32_t, kLanes> length{};
    std::array<int32_t, kLanes> rate{};
    std::array<std::array<uint8_t, kMaxSteps>, kLanes> vel{};
    std::array<uint16_t, kLanes> fill{};
    std::array<uint16_t, kLanes> fillacc{};
    std::array<std::array<uint8_t, kFillSteps>, kLanes> fillvel{};
    int32_t fillPresses = 0;
    int32_t fillEvery = 0;
    uint16_t mutes = 0;
    uint16_t solos = 0;
    double bpm = 120.0;
    double accentAmount = 0.5;
    double swing = 0.5;
    bool started = false;
    bool enabled = true;
    uint64_t generation = 0;

    Pattern();
};

// Brings every field into its valid range.
void clampPattern(Pattern& p);

// Step length of a rate index, in quarter-note beats.
double rateBeats(int rate);

// Whether lanes of this rate swing: eighths, sixteenths and thirty-seconds.
bool rateSwings(int rate);

} // namespace korvo
