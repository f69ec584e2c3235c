#pragma once

#include <cstdint>

namespace korvo {

// How one step plays beyond on, accent and velocity: the chance that it
// plays, the loops in which it may play, how far it moves from its place and
// how many hits it makes. A plain record of four bytes.
struct StepDetail {
    uint8_t chance = 100;  // percent, 0..100
    uint8_t condition = 0; // a condition code, see below
    int8_t timing = 0;     // percent of the step's length, -50..50
    uint8_t repeats = 1;   // evenly spaced hits within the step, 1..4

    bool operator==(const StepDetail&) const = default;
};
static_assert(sizeof(StepDetail) == 4);

inline constexpr int kMaxChance = 100;
inline constexpr int kMaxTiming = 50;
inline constexpr int kMaxRepeats = 4;
inline constexpr int kMinRepeatFade = 25;
inline constexpr int kMaxRepeatFade = 100;

// Condition codes. Loop conditions "A:B" (play in the A-th of every B loops
// of the lane, 2 <= B <= 8, 1 <= A <= B) are B * 8 + A - 1.
inline constexpr int kConditionAlways = 0;
inline constexpr int kConditionFill = 1;     // only while a fill plays
inline constexpr int kConditionNotFill = 2;  // only while no fill plays
inline constexpr int kConditionFirst = 3;    // only in the first loop after the start
inline constexpr int kConditionNotFirst = 4; // in every loop but the first
inline constexpr int kMaxLoopConditionLoops = 8;

constexpr int loopCondition(int a, int b) { return b * 8 + a - 1; }

// Whether code names a condition.
bool conditionValid(int code);

// Whether a step of this condition plays in loop number loop of its lane,
// where firstLoop is the loop in which the transport started.
bool conditionHolds(int code, int64_t loop, int64_t firstLoop, bool fillPlaying);

// Whether a step of this chance plays: decided by a hash of the seed, the
// lane (16 and up for fill lanes), the step and the lane's loop number, so
// the same four always decide the same way.
bool chancePlays(uint32_t seed, int lane, int step, int64_t loop, int chance);

// The step's move in step lengths after the rules of the loop's edges: the
// first step of a lane never moves before the loop's start, the last never
// after its end.
double timingShift(const StepDetail& detail, int step, int length);

// The velocity of hit r (0 for the first) of a repeated step: each later hit
// fade percent of the one before, never below 1.
int repeatVelocity(int velocity, int fade, int hit);

// Brings every field into its range: an unknown condition becomes always.
void clampStepDetail(StepDetail& detail);

} // namespace korvo
