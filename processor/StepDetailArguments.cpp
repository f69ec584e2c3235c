/*
 * Turns the argument lists for step details, repeat fades and seeds into typed values, and writes
 * a step detail into a pattern. Each parser refuses the whole list if the count or a single value
 * is wrong, so no partial edit comes out. applyStepDetail relies on that and does not check the
 * voice itself.
 */
#include "StepDetailArguments.h"

#include "LaneArguments.h"

namespace halden {

std::optional<StepDetailEdit> parseStepDetail(const juce::Array<juce::var>& args) {
    if (args.size() != 8)
        return std::nullopt;
    // Needs 64 bits, as this limit does not fit an int.
    constexpr int64_t word = 0xFFFFFFFF;
    const auto voice = wholeNumber(args[0], 0, korvo::kLanes - 1), fill = wholeNumber(args[1], 0, 1);
    const auto lo = wholeNumber(args[2], 0, word), hi = wholeNumber(args[3], 0, word);
    const auto chance = wholeNumber(args[4], 0, korvo::kMaxChance);
    // The range only makes the value fit its byte; conditionValid below decides whether it is a
    // known condition, and runs only once there is a value.
    const auto condition = wholeNumber(args[5], 0, 255);
    const auto timing = wholeNumber(args[6], -korvo::kMaxTiming, korvo::kMaxTiming);
    const auto repeats = wholeNumber(args[7], 1, korvo::kMaxRepeats);
    if (!voice || !fill || !lo || !hi || !chance || !condition ||
        !korvo::conditionValid(static_cast<int>(*condition)) || !timing || !repeats)
        return std::nullopt;
    StepDetailEdit e;
    e.voice = static_cast<int>(*voice);
    e.fill = *fill == 1;
    // The high half is widened before the shift. With lo and hi both 1, the mask selects steps 0
    // and 32.
    e.steps = (static_cast<uint64_t>(*hi) << 32) | static_cast<uint64_t>(*lo);
    // Bits above the fill bar's sixteen are dropped, not refused.
    if (e.fill)
        e.steps &= 0xFFFF;
    e.detail.chance = static_cast<uint8_t>(*chance);
    e.detail.condition = static_cast<uint8_t>(*condition);
    e.detail.timing = static_cast<int8_t>(*timing);
    e.detail.repeats = static_cast<uint8_t>(*repeats);
    return e;
}

// Replaces the whole detail of each selected step and leaves the others alone: a mask of 0x11
// changes steps 0 and 4, an empty one nothing. The voice is used as an index unchecked, so it must
// be below kLanes.
void applyStepDetail(korvo::Pattern& p, const StepDetailEdit& e) {
    const auto v = static_cast<size_t>(e.voice);
    const int count = e.fill ? korvo::kFillSteps : korvo::kMaxSteps;
    for (int step = 0; step < count; ++step) {
        if (((e.steps >> step) & 1) == 0)
            continue;
        if (e.fill)
            p.filldetail[v][static_cast<size_t>(step)] = e.detail;
        else
            p.detail[v][static_cast<size_t>(step)] = e.detail;
    }
}

std::optional<RepeatFadeEdit> parseRepeatFade(const juce::Array<juce::var>& args) {
    if (args.size() != 2)
        return std::nullopt;
    const auto voice = wholeNumber(args[0], 0, korvo::kLanes - 1);
    const auto percent = wholeNumber(args[1], korvo::kMinRepeatFade, korvo::kMaxRepeatFade);
    if (!voice || !percent)
        return std::nullopt;
    return RepeatFadeEdit{static_cast<int>(*voice), static_cast<int>(*percent)};
}

std::optional<uint32_t> parseSeed(const juce::Array<juce::var>& args) {
    if (args.size() != 1)
        return std::nullopt;
    const auto seed = wholeNumber(args[0], 0, 0xFFFFFFFF);
    // Tests whether there is a value, not what it is, so a seed of 0 is accepted.
    if (!seed)
        return std::nullopt;
    return static_cast<uint32_t>(*seed);
}

} // namespace halden
