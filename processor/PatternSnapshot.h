#pragma once

#include "Pattern.h"

#include <array>
#include <cstdint>

namespace halden {

// One voice's lane as MIDI export, drag and the loop render see it.
struct LaneSnapshot {
    std::array<uint8_t, korvo::kMaxSteps> steps{}; // 0 off, 1 on, 2 on and accented
    std::array<uint8_t, korvo::kMaxSteps> velocities{};
    int32_t length = 16;
    double stepBeats = 0.25;
    bool swung = true;
};

// A copy of the pattern for the file code, with the tempo it plays at.
struct PatternSnapshot {
    std::array<LaneSnapshot, korvo::kLanes> lanes{};
    double tempo = 120.0;
    double swing = 0.5;
    int32_t capacity = korvo::kMaxSteps;
};

PatternSnapshot makePatternSnapshot(const korvo::Pattern& pattern, double tempo);

} // namespace halden
