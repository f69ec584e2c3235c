/*
 * Works out whether a step plays, how far it moves and how loud its repeats are. The functions
 * keep no state, so the order and number of calls change no result.
 */
#include "StepDetail.h"

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

// In C++ % takes the dividend's sign: -1 % 4 is -1, where this gives 3. b must be positive.
int64_t floorModulo(int64_t a, int64_t b) { return ((a % b) + b) % b; }

// A 64-bit finaliser: every input bit reaches every output bit.
uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

} // namespace

bool conditionValid(int code) {
    if (code >= kConditionAlways && code <= kConditionNotFirst)
        return true;
    // Code 25 gives b = 3 and a = 2, the second of every three loops. Codes 5 to 15 and negative
    // ones give b below 2 and are refused.
    const int b = code / 8;
    const int a = code % 8 + 1;
    return b >= 2 && b <= kMaxLoopConditionLoops && a <= b;
}

bool conditionHolds(int code, int64_t loop, int64_t firstLoop, bool fillPlaying) {
    switch (code) {
    case kConditionAlways: return true;
    case kConditionFill: return fillPlaying;
    case kConditionNotFill: return !fillPlaying;
    case kConditionFirst: return loop == firstLoop;
    case kConditionNotFirst: return loop != firstLoop;
    default: break;
    }
    if (!conditionValid(code))
        return true;
    const int b = code / 8;
    const int a = code % 8 + 1;
    return floorModulo(loop, b) == a - 1;
}

bool chancePlays(uint32_t seed, int lane, int step, int64_t loop, int chance) {
    if (chance >= kMaxChance)
        return true;
    if (chance <= 0)
        return false;
    uint64_t h = mix(static_cast<uint64_t>(seed) ^ 0x6a09e667f3bcc908ull);
    // Lane and step fill separate halves of the word, so no two pairs share an input.
    h = mix(h ^ (static_cast<uint64_t>(static_cast<uint32_t>(lane)) << 32 | static_cast<uint32_t>(step)));
    h = mix(h ^ static_cast<uint64_t>(loop));
    // The remainder is 0..99, so chance 30 plays on 0..29.
    return static_cast<int>((h >> 32) % 100u) < chance;
}

double timingShift(const StepDetail& detail, int step, int length) {
    int timing = std::clamp<int>(detail.timing, -kMaxTiming, kMaxTiming);
    // In a lane of one step both limits apply, leaving no shift.
    if (step == 0)
        timing = std::max(timing, 0);
    if (step >= length - 1)
        timing = std::min(timing, 0);
    return timing / 100.0;
}

int repeatVelocity(int velocity, int fade, int hit) {
    // Rounded only once, at the end: 101 at fade 50 gives 25.25 and so 25 for hit 2, where
    // rounding each hit would give 26.
    double v = velocity;
    for (int r = 0; r < hit; ++r)
        v *= std::clamp(fade, kMinRepeatFade, kMaxRepeatFade) / 100.0;
    return std::clamp(static_cast<int>(std::lround(v)), 1, 127);
}

void clampStepDetail(StepDetail& d) {
    d.chance = static_cast<uint8_t>(std::min<int>(d.chance, kMaxChance));
    if (!conditionValid(d.condition))
        d.condition = kConditionAlways;
    d.timing = static_cast<int8_t>(std::clamp<int>(d.timing, -kMaxTiming, kMaxTiming));
    d.repeats = static_cast<uint8_t>(std::clamp<int>(d.repeats, 1, kMaxRepeats));
}

} // namespace korvo
