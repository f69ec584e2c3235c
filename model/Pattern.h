#pragma once

#include "StepDetail.h"
#include "Voices.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace korvo {

// One lane for each voice.
inline constexpr int kLanes = kNumVoices;
inline constexpr int kMaxSteps = 64;
inline constexpr int kFillSteps = 16;

// The velocity of a step that was never given one.
inline constexpr int kDefaultVelocity = 110;
// An accented step plays kAccentBoost louder than its velocity, counted as at
// most kLoudestPlainVelocity, so that an accent reaches 127 and no further.
inline constexpr int kLoudestPlainVelocity = 110;
inline constexpr int kAccentBoost = 17;
static_assert(kLoudestPlainVelocity + kAccentBoost == 127);

constexpr int accentedVelocity(int velocity) { return std::min(velocity, kLoudestPlainVelocity) + kAccentBoost; }

// One pattern of the bank: its lanes with their steps, accents,
// velocities, details and fill steps, and the seed that decides chances. A
// plain record, copied by value.
struct PatternLanes {
    std::array<uint64_t, kLanes> lane{};
    std::array<uint64_t, kLanes> accent{};
    std::array<int32_t, kLanes> length{};
    std::array<int32_t, kLanes> rate{};
    std::array<std::array<uint8_t, kMaxSteps>, kLanes> vel{};
    std::array<uint16_t, kLanes> fill{};
    std::array<uint16_t, kLanes> fillacc{};
    std::array<std::array<uint8_t, kFillSteps>, kLanes> fillvel{};
    std::array<std::array<StepDetail, kMaxSteps>, kLanes> detail{};
    std::array<std::array<StepDetail, kFillSteps>, kLanes> filldetail{};
    // Percent of a repeated step's velocity that each later hit keeps.
    std::array<uint8_t, kLanes> repeatFade{};
    // Decides every step's chance, with the lane, step and loop number.
    uint32_t seed = 0;

    PatternLanes();
    bool operator==(const PatternLanes&) const = default;
};

// Everything the sequencer plays that is not a sound parameter: the lanes
// of the pattern that plays, and the settings all patterns share. A plain
// record, copied by value.
struct Pattern : PatternLanes {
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

    PatternLanes& lanes() { return *this; }
    const PatternLanes& lanes() const { return *this; }
};

// Brings every field into its valid range.
void clampLanes(PatternLanes& p);
void clampPattern(Pattern& p);

// Whether any step of any lane or fill lane is on.
bool hasSteps(const PatternLanes& p);

// The length of the pattern's loop in beats: that of its longest lane.
double loopBeats(const PatternLanes& p);

// The lane whose loop is the pattern's: the longest, the first of equals.
int longestLane(const PatternLanes& p);

// Whether two patterns hold the same lanes and the same sequencer settings
// an editor shows beside them (solos, swing, accent amount, on or off). The
// transport (started, fill presses, generation), the tempo, the mutes and
// fill-every are left out: they travel with the status.
bool sameEditedContent(const Pattern& a, const Pattern& b);

// Step length of a rate index, in quarter-note beats.
double rateBeats(int rate);

// Whether lanes of this rate swing: eighths, sixteenths and thirty-seconds.
bool rateSwings(int rate);

} // namespace korvo
