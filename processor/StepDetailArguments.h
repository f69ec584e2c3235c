#pragma once

#include "Pattern.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace halden {

// One detail for some steps of a lane, as the panel sends it: voice, 0 for
// the pattern or 1 for the fill bar, the two halves of the step mask (only
// the low 16 bits for the fill bar), then chance, condition, timing and
// repeats.
struct StepDetailEdit {
    int voice = 0;
    bool fill = false;
    uint64_t steps = 0;
    korvo::StepDetail detail;
};

// Strict: nothing unless there are exactly eight arguments, each a whole
// number in its range, and the condition is one the sequencer knows.
std::optional<StepDetailEdit> parseStepDetail(const juce::Array<juce::var>& args);

// Gives every step in the mask the detail.
void applyStepDetail(korvo::Pattern& pattern, const StepDetailEdit& edit);

// A lane's repeat fade: voice and percent (25..100), both whole numbers.
struct RepeatFadeEdit {
    int voice = 0;
    int percent = korvo::kMaxRepeatFade;
};
std::optional<RepeatFadeEdit> parseRepeatFade(const juce::Array<juce::var>& args);

// The pattern's seed: one whole number 0..4294967295.
std::optional<uint32_t> parseSeed(const juce::Array<juce::var>& args);

} // namespace halden
