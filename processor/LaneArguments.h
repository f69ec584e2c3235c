#pragma once

#include "Pattern.h"
#include "StepChanges.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace halden {

// One lane edit as the panel sends it: voice, the two halves of the step
// mask, length and rate, then optionally accents, velocities and the fill.
struct LaneEdit {
    int voice = 0;
    uint64_t lane = 0;
    int length = 16;
    int rate = 3;
    uint64_t accent = 0;
    std::optional<std::array<uint8_t, korvo::kMaxSteps>> velocities;
    std::optional<std::pair<uint16_t, uint16_t>> fill; // steps, accents
    std::optional<std::array<uint8_t, korvo::kFillSteps>> fillVelocities;
};

// A number with no fraction within [lowest, highest]; texts, flags and other
// kinds are not numbers here. The rule of every strict pattern call.
std::optional<int64_t> wholeNumber(const juce::var& v, int64_t lowest, int64_t highest);

// Reads the arguments; nothing when fewer than five are given. Parts that do
// not qualify (velocity texts) are left out, the rest still applies.
std::optional<LaneEdit> parseLaneEdit(const juce::Array<juce::var>& args);

// Applies an edit to a pattern (before clamping).
void applyLaneEdit(korvo::Pattern& pattern, const LaneEdit& edit);

// The steps of one lane an editor changed: the eleven lane arguments in
// full, then the touched steps (both halves), the touched fill steps, and
// whether the length (1) and the rate (2) were touched. Strict: nothing
// unless every argument is a whole number in its range or a velocity text
// of the right length with every velocity 1..127.
std::optional<korvo::StepChanges> parseStepChanges(const juce::Array<juce::var>& args);

} // namespace halden
