/*
 * Writes the touched steps, fill steps, length and rate of one lane into the pattern. c.voice
 * indexes the lane arrays directly, so it must be in range.
 */
#include "StepChanges.h"

namespace korvo {

namespace {

// Chooses bit by bit: held 1100, given 1010 and touched 0011 make 1110.
template <typename Mask> Mask merged(Mask held, Mask given, Mask touched) {
    return static_cast<Mask>((held & ~touched) | (given & touched));
}

} // namespace

void applyStepChanges(Pattern& p, const StepChanges& c) {
    const auto v = static_cast<size_t>(c.voice);
    p.lane[v] = merged(p.lane[v], c.steps, c.touched);
    p.accent[v] = merged(p.accent[v], c.accents, c.touched);
    for (size_t s = 0; s < static_cast<size_t>(kMaxSteps); ++s)
        if ((c.touched >> s) & 1u)
            p.vel[v][s] = c.velocities[s];
    p.fill[v] = merged(p.fill[v], c.fillSteps, c.touchedFill);
    p.fillacc[v] = merged(p.fillacc[v], c.fillAccents, c.touchedFill);
    for (size_t s = 0; s < static_cast<size_t>(kFillSteps); ++s)
        if ((c.touchedFill >> s) & 1u)
            p.fillvel[v][s] = c.fillVelocities[s];
    if (c.touchedLength)
        p.length[v] = c.length;
    if (c.touchedRate)
        p.rate[v] = c.rate;
}

} // namespace korvo
