#include "Pattern.h"

#include <algorithm>
#include <cmath>

namespace korvo {

Pattern::Pattern() {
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

void clampPattern(Pattern& p) {
    for (int v = 0; v < kLanes; ++v) {
        const auto i = static_cast<size_t>(v);
        p.length[i] = std::clamp(p.length[i], 1, kMaxSteps);
        p.rate[i] = std::clamp(p.rate[i], 0, 5);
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
    return a.lane == b.lane && a.accent == b.accent && a.length == b.length && a.rate == b.rate && a.vel == b.vel &&
           a.fill == b.fill && a.fillacc == b.fillacc && a.fillvel == b.fillvel && a.detail == b.detail &&
           a.filldetail == b.filldetail && a.repeatFade == b.repeatFade && a.seed == b.seed && a.solos == b.solos &&
           a.swing == b.swing && a.accentAmount == b.accentAmount && a.enabled == b.enabled;
}

double rateBeats(int rate) {
    static constexpr double kBeats[] = {1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0};
    return kBeats[std::clamp(rate, 0, 5)];
}

bool rateSwings(int rate) { return rate == 1 || rate == 3 || rate == 5; }

} // namespace korvo
