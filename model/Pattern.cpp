/*
 * Gives patterns their defaults, forces their fields into range and works out how long they loop.
 * A lane's loop is its step count times the beats of its rate, and the longest one sets the
 * pattern's. The functions that measure a pattern expect lane lengths already clamped.
 */
#include "Pattern.h"

#include <algorithm>
#include <cmath>

namespace korvo {

// Zero is no valid velocity or length, so those arrays need filling. 16 steps at rate 3 make 4
// beats.
PatternLanes::PatternLanes() {
    length.fill(16);
    rate.fill(3);
    for (auto& row : vel)
        row.fill(kDefaultVelocity);
    for (auto& row : fillvel)
        row.fill(kDefaultVelocity);
    repeatFade.fill(kMaxRepeatFade);
}

namespace {

template <size_t N> void clampVelocities(std::array<uint8_t, N>& row) {
    for (auto& v : row)
        v = static_cast<uint8_t>(std::clamp<int>(v, 1, 127));
}

} // namespace

void clampLanes(PatternLanes& p) {
    for (int v = 0; v < kLanes; ++v) {
        const auto i = static_cast<size_t>(v);
        p.length[i] = std::clamp(p.length[i], 1, kMaxSteps);
        p.rate[i] = std::clamp(p.rate[i], 0, 5);
        // An accent can stay only on a step that is on.
        p.accent[i] &= p.lane[i];
        p.fillacc[i] &= p.fill[i];
        clampVelocities(p.vel[i]);
        clampVelocities(p.fillvel[i]);
        for (auto& d : p.detail[i])
            clampStepDetail(d);
        for (auto& d : p.filldetail[i])
            clampStepDetail(d);
        p.repeatFade[i] = static_cast<uint8_t>(std::clamp<int>(p.repeatFade[i], kMinRepeatFade, kMaxRepeatFade));
    }
}

void clampPattern(Pattern& p) {
    clampLanes(p);
    // std::clamp lets NaN through, since its comparisons are all false, so it is replaced first.
    if (!std::isfinite(p.bpm))
        p.bpm = 120.0;
    p.bpm = std::clamp(p.bpm, 30.0, 300.0);
    if (!std::isfinite(p.swing) || p.swing < 0.5)
        p.swing = 0.5;
    p.swing = std::min(p.swing, 0.75);
    if (!std::isfinite(p.accentAmount))
        p.accentAmount = 0.5;
    p.accentAmount = std::clamp(p.accentAmount, 0.0, 1.0);
}

bool sameEditedContent(const Pattern& a, const Pattern& b) {
    return a.lanes() == b.lanes() && a.solos == b.solos && a.swing == b.swing && a.accentAmount == b.accentAmount &&
           a.enabled == b.enabled;
}

double rateBeats(int rate) {
    static constexpr double kBeats[] = {1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0};
    return kBeats[std::clamp(rate, 0, 5)];
}

bool rateSwings(int rate) { return rate == 1 || rate == 3 || rate == 5; }

bool hasSteps(const PatternLanes& p) {
    for (size_t v = 0; v < kLanes; ++v) {
        // Steps past the length don't count: 16 gives the mask 0xFFFF. Shifting by 64 is
        // undefined, hence the separate case. Fill steps have no length and count in full.
        const uint64_t played = p.length[v] >= 64 ? ~uint64_t{0} : (uint64_t{1} << p.length[v]) - 1;
        if ((p.lane[v] & played) != 0 || p.fill[v] != 0)
            return true;
    }
    return false;
}

int longestLane(const PatternLanes& p) {
    int longest = 0;
    double beats = 0.0;
    for (int v = 0; v < kLanes; ++v) {
        const auto i = static_cast<size_t>(v);
        const double b = p.length[i] * rateBeats(p.rate[i]);
        // The margin stops rounding from breaking a tie: 12 steps of 1/3 and 16 of 1/4 are both 4
        // beats, and the earlier lane stays.
        if (b > beats + 1e-9) {
            beats = b;
            longest = v;
        }
    }
    return longest;
}

double loopBeats(const PatternLanes& p) {
    const auto i = static_cast<size_t>(longestLane(p));
    return p.length[i] * rateBeats(p.rate[i]);
}

} // namespace korvo
