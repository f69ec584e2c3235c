#pragma once

#include "Pattern.h"

#include <array>
#include <cstdint>

namespace korvo {

// One voice's lane as MIDI export, drag and the loop render see it.
struct LaneSnapshot {
    std::array<uint8_t, kMaxSteps> steps{}; // 0 off, 1 on, 2 on and accented
    std::array<uint8_t, kMaxSteps> velocities{};
    // Each step's chance, condition, move and repeats, as the sequencer plays them.
    std::array<StepDetail, kMaxSteps> details{};
    int32_t length = 16;
    double stepBeats = 0.25;
    bool swung = true;
    // Percent of a repeated step's velocity that each later hit keeps.
    int32_t repeatFade = kMaxRepeatFade;
};

// A copy of the pattern for the file code, with the tempo it plays at.
struct PatternSnapshot {
    std::array<LaneSnapshot, kLanes> lanes{};
    double tempo = 120.0;
    double swing = 0.5;
    int32_t capacity = kMaxSteps;
    // Decides each step's chance with the lane, the step and the loop number.
    uint32_t seed = 0;
};

PatternSnapshot makePatternSnapshot(const Pattern& pattern, double tempo);

// One entry of the song as the file code sees it: its pattern, how many
// loops it plays and the length of one loop in beats.
struct SongPart {
    PatternSnapshot pattern;
    int repeats = 1;
    double loopBeats = 4.0;
};

} // namespace korvo
