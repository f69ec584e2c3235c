#pragma once

#include "Pattern.h"

#include <cstdint>

namespace korvo {

// Some steps of one lane as an editor left them: every step named in a
// touched mask takes its state (on, accent, velocity) from the lane given,
// every other step keeps what the pattern holds. Two editors that work on
// different steps of the same lane therefore never undo each other.
struct StepChanges {
    int voice = 0;
    // The lane as the editor has it; only the touched parts are read.
    uint64_t steps = 0;
    uint64_t accents = 0;
    std::array<uint8_t, kMaxSteps> velocities{};
    uint16_t fillSteps = 0;
    uint16_t fillAccents = 0;
    std::array<uint8_t, kFillSteps> fillVelocities{};
    int length = 16;
    int rate = 3;
    // What the editor changed.
    uint64_t touched = 0;
    uint16_t touchedFill = 0;
    bool touchedLength = false;
    bool touchedRate = false;
};

// Applies the touched parts to the pattern's lane (before clamping).
void applyStepChanges(Pattern& pattern, const StepChanges& changes);

} // namespace korvo
