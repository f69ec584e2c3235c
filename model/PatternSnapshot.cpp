/*
 * Flattens the pattern's per-step bit masks and rows into one record per lane, with the rate
 * already turned into beats, so that file code needs no bit work. Fill lanes are not carried over.
 */
#include "PatternSnapshot.h"

#include <cstddef>

namespace korvo {

PatternSnapshot makePatternSnapshot(const Pattern& pattern, double tempo) {
    PatternSnapshot snapshot;
    snapshot.tempo = tempo;
    snapshot.swing = pattern.swing;
    snapshot.seed = pattern.seed;
    for (std::size_t v = 0; v < kLanes; ++v) {
        auto& lane = snapshot.lanes[v];
        for (std::size_t s = 0; s < kMaxSteps; ++s) {
            const bool on = (pattern.lane[v] >> s) & 1u;
            const bool accented = (pattern.accent[v] >> s) & 1u;
            // An accent bit on a step that is off is ignored: the step stays 0.
            lane.steps[s] = static_cast<uint8_t>(on ? (accented ? 2 : 1) : 0);
        }
        lane.velocities = pattern.vel[v];
        lane.details = pattern.detail[v];
        lane.repeatFade = pattern.repeatFade[v];
        lane.length = pattern.length[v];
        lane.stepBeats = rateBeats(pattern.rate[v]);
        lane.swung = rateSwings(pattern.rate[v]);
    }
    return snapshot;
}

} // namespace korvo
