/*
 * Turns a pattern into step triggers by counting down, in samples, to the next step of each lane
 * and of a sixteenth-note grid that carries the fills. beginBlock comes first in a block: it
 * settles tempo and transport and aligns the countdowns with the host or the sequencer's own
 * start. After that collectDue gathers what is due now, soonestEvent tells how far off the next
 * event is, and advance moves all countdowns on. Hits that start later than their step, such as
 * repeats and shifted steps, wait in pending_ until their own countdown ends.
 */
#include "Sequencer.h"

#include <algorithm>

namespace korvo {

namespace {

// Rounds towards minus infinity, where plain division rounds towards zero: -1 / 16 gives 0, but
// its remainder is not 0 and the signs differ, so the result is -1. Positions before beat 0 need
// this to land in the right bar or loop.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Keeps the result from 0 to b - 1 for negative steps as well: for -1 and 16 it is (-1 + 16) % 16
// = 15.
int64_t positiveModulo(int64_t a, int64_t b) { return ((a % b) + b) % b; }

} // namespace

Sequencer::Sequencer() { restart(); }

// Resets the tracks and the waiting hits only; the lane origin, the fill range and the halt keep
// their values.
void Sequencer::restart() {
    for (auto& t : tracks_) {
        t.nextStep = 0;
        t.absoluteStep = 0;
        t.samplesToNext = 0.0;
        t.earlyStep = -1;
        t.firstLoop = 0;
        t.currentStep.store(-1, std::memory_order_relaxed);
    }
    dropAllPending();
}

// A step is in a fill either within the requested range, whose end is exclusive, or in the last
// bar of each group of fillEveryBars_. With 4 bars, steps 48 to 63 are in bar 3, and 3 % 4 equals
// 4 - 1. A value of 0 turns the regular fills off.
bool Sequencer::inFill(int64_t gridStep) const {
    if (fillStart_ >= 0 && fillStart_ <= gridStep && gridStep < fillEnd_)
        return true;
    const int n = fillEveryBars_;
    return n > 0 && gridStep >= 0 && floorDiv(gridStep, 16) % n == n - 1;
}

int Sequencer::fillPosition() const {
    if (!runningFlag_.load() || fillState_.load() != 2)
        return -1;
    return currentStep(kGrid);
}

// A host that reports its transport overrides the pattern's own started flag. Being static, it
// gives PatternPlayer the same answer before this block's beginBlock has run.
bool Sequencer::runs(const Pattern& pattern, const HostPosition& host) {
    return pattern.enabled && (host.present ? host.playing : pattern.started);
}

// The grid track is left out on purpose: bars and fills keep counting from the host's beat 0 while
// the lanes count from the new origin.
void Sequencer::setLaneOrigin(double beat) {
    if (beat == laneOrigin_)
        return;
    laneOrigin_ = beat;
    originMoved_ = true;
    for (int k = 0; k < kGrid; ++k)
        tracks_[static_cast<size_t>(k)].firstLoop = -1;
}

void Sequencer::beginBlock(const Pattern& pattern, double sampleRate, const HostPosition& host, int fillEveryBars,
                           bool fillSwitchPressed) {
    // A tempo that is zero, negative or not finite would spoil each step length computed from it,
    // so the pattern's own tempo stands in.
    tempo_ = host.tempo > 0.0 && std::isfinite(host.tempo) ? host.tempo : pattern.bpm;
    sampleRate_ = sampleRate;
    const bool generationChanged = pattern.generation != lastGeneration_;
    const bool hostInfoChanged = host.present != previousHostInfo_;
    const bool wanted = runs(pattern, host);
    // A halt ends when play is no longer wanted or the sequencer's own transport starts anew. If a
    // playing host has just appeared the halt stays, since setHalted may have set it for this very
    // block.
    if (!wanted || (!host.present && generationChanged) || hostInfoChanged)
        halted_ = halted_ && host.present && wanted;
    running_ = wanted && !halted_;
    runningFlag_.store(running_, std::memory_order_relaxed);
    hostInfoFlag_.store(host.present, std::memory_order_relaxed);
    fillEveryBars_ = fillEveryBars;

    const bool followHost = host.present && running_ && std::isfinite(host.ppq);
    const bool restartTracks = (!host.present && generationChanged) || running_ != previousRunning_ || hostInfoChanged;
    // Has to come before the pattern's lanes are read below, because transportStarted may put
    // other lanes into that same pattern.
    if (restartTracks && !host.present) {
        laneOrigin_ = 0.0;
        if (running_ && changes_ != nullptr)
            changes_->transportStarted();
    }
    const bool lanesBegin = restartTracks || followHost != previousFollow_ || originMoved_;
    originMoved_ = false;
    previousFollow_ = followHost;
    longest_ = longestLane(pattern);
    // Swing 0.5 is straight and gives 0. Swing 0.6 gives 0.2: odd steps start a fifth of a step
    // late, so even steps last 1.2 steps and odd ones 0.8.
    const double u = 2.0 * pattern.swing - 1.0;

    for (int k = 0; k < kTracks; ++k) {
        auto& t = tracks_[static_cast<size_t>(k)];
        const bool grid = k == kGrid;
        // The grid track has no lane of its own; the limit only keeps the index in range.
        const auto lane = static_cast<size_t>(std::min(k, kGrid - 1));
        const double beats = grid ? 0.25 : rateBeats(pattern.rate[lane]);
        const int length = grid ? 16 : pattern.length[lane];
        // In samples: a sixteenth of 0.25 beats at 120 bpm and 48000 Hz is 0.25 * 60 * 48000 / 120
        // = 6000.
        const double stepLength = beats * 60.0 * sampleRate / tempo_;

        if (followHost) {
            const double p = grid ? 4.0 * host.ppq : (host.ppq - laneOrigin_) / beats;
            // Looks back almost one sample, so a step that fell between two sample positions is
            // still played, at once, instead of being lost.
            const double d = p - 0.9999999 / stepLength;
            const double swing = (grid || rateSwings(pattern.rate[lane])) ? u : 0.0;
            auto start = [swing](int64_t s) { return static_cast<double>(s) + ((s % 2) != 0 ? swing : 0.0); };
            // Finds the first step that starts after d. With 6000 samples a step and no swing, p =
            // 4.5 gives a first guess of 4, which has passed, then 5, due in 0.5 * 6000 = 3000
            // samples.
            auto s = static_cast<int64_t>(std::floor(d - swing));
            while (!(start(s) > d))
                ++s;
            // In steady play the host's position leads to the step this track already expects, and
            // the waiting hits stay.
            if (s != t.absoluteStep) {
                // The host moved: what waited belongs to another place.
                dropPending(k);
                t.earlyStep = -1;
            }
            if (running_ != previousRunning_ || hostInfoChanged)
                t.firstLoop = floorDiv(s, length);
            t.samplesToNext = std::max(0.0, (start(s) - p) * stepLength);
            t.absoluteStep = s;
            t.nextStep = static_cast<int32_t>(positiveModulo(s, length));
            // Shows the step before the next one, wrapping to length - 1 when the next one is 0.
            t.currentStep.store(static_cast<int32_t>((t.nextStep + length - 1) % length), std::memory_order_relaxed);
        } else if (restartTracks) {
            t.samplesToNext = 0.0;
            t.nextStep = 0;
            t.absoluteStep = 0;
            t.earlyStep = -1;
            t.firstLoop = 0;
            dropPending(k);
            t.currentStep.store(-1, std::memory_order_relaxed);
        } else if (t.stepLength > 0.0 && t.stepLength != stepLength) {
            // Without a host position the countdown is the only record of time, so a new tempo or
            // rate stretches what is left: if steps shrink from 6000 to 3000 samples, a wait of
            // 2000 becomes 1000.
            const double scale = stepLength / t.stepLength;
            t.samplesToNext *= scale;
            for (int h = 0; h < pendingCount_; ++h)
                if (pending_[static_cast<size_t>(h)].track == k)
                    pending_[static_cast<size_t>(h)].samplesUntil *= scale;
        }
        t.stepLength = stepLength;
        // The lane may have been shortened since the last block, which would leave nextStep
        // outside it.
        if (t.nextStep >= length)
            t.nextStep = 0;
        if (!running_ || t.currentStep.load(std::memory_order_relaxed) >= length)
            t.currentStep.store(-1, std::memory_order_relaxed);
    }

    // A loop end is only a step that ends a loop the lanes played.
    if (lanesBegin)
        freshLanes_ = tracks_[static_cast<size_t>(longest_)].samplesToNext <= 1e-8;
    if (!running_)
        dropAllPending();
    // Comes after the track loop because it reads the grid track's refreshed step.
    updateFills(pattern, generationChanged, hostInfoChanged, fillSwitchPressed);

    lastGeneration_ = pattern.generation;
    previousRunning_ = running_;
    previousHostInfo_ = host.present;
}

void Sequencer::updateFills(const Pattern& pattern, bool generationChanged, bool hostInfoChanged,
                            bool fillSwitchPressed) {
    const int64_t t16 = tracks_[kGrid].absoluteStep;
    if (!running_ || generationChanged || hostInfoChanged)
        fillStart_ = fillEnd_ = -1;

    if (fillSwitchPressed)
        ++fillSwitchPresses_;
    // Both sources only count up and the difference to the handled total is what is new. Presses
    // made while stopped are marked as handled too, so they do not start a fill later.
    const int64_t requests = static_cast<int64_t>(pattern.fillPresses) + fillSwitchPresses_;
    const int64_t fresh = requests - fillRequestsHandled_;
    if (fresh != 0) {
        if (running_) {
            bool scheduled = false;
            // Each press toggles: it cancels a fill that is still ahead, or else sets one. At most
            // four are worked through, and a total that went down runs none.
            for (int64_t r = 0; r < std::min<int64_t>(fresh, 4); ++r) {
                if (fillStart_ >= 0 && fillStart_ > t16) {
                    fillStart_ = -1;
                    scheduled = false;
                } else {
                    // Starts on the next beat, or on this one if it is just due: step 5 gives 8
                    // and step 4 stays 4. The end set below is that bar's end, so a start at 8
                    // runs to 16.
                    fillStart_ = floorDiv(t16 + 3, 4) * 4;
                    scheduled = true;
                }
            }
            if (fresh > 0)
                fillEnd_ = scheduled ? floorDiv(fillStart_, 16) * 16 + 16 : -1;
        }
        fillRequestsHandled_ = requests;
    }
    // The range outlives its end by one step: while t16 equals fillEnd_, the fill's last step is
    // still sounding and its queued repeats are checked against this range.
    if (fillEnd_ >= 0 && t16 > fillEnd_)
        fillStart_ = fillEnd_ = -1;

    int state = 0;
    if (running_) {
        // t16 is the next step due and t16 - 1 the one sounding. State 2 means in a fill, 1 a
        // requested fill ahead, 0 neither.
        if (inFill(t16 - 1) || inFill(t16))
            state = 2;
        else if (fillStart_ >= 0)
            state = 1;
    }
    fillState_.store(state, std::memory_order_relaxed);
}

namespace {

// Whether a step's chance and its loop condition let it play; the fill
// conditions are left to the moment it plays.
bool chosen(const Pattern& pattern, int laneKey, int step, int64_t loop, int64_t firstLoop, const StepDetail& d) {
    const bool fillCondition = d.condition == kConditionFill || d.condition == kConditionNotFill;
    return chancePlays(pattern.seed, laneKey, step, loop, d.chance) &&
           (fillCondition || conditionHolds(d.condition, loop, firstLoop, false));
}

} // namespace

// The longest lane sets the loop. Runs before any step of this moment is played, so a new
// pattern's first step can sound at the very sample where the old loop ended.
void Sequencer::checkLoopEnd(const Pattern& pattern) {
    auto& t = tracks_[static_cast<size_t>(longest_)];
    if (changes_ == nullptr || t.samplesToNext > 1e-8)
        return;
    const auto lane = static_cast<size_t>(longest_);
    const bool loopEnd = !freshLanes_ && positiveModulo(t.absoluteStep, pattern.length[lane]) == 0;
    freshLanes_ = false;
    if (!loopEnd)
        return;
    // Taken before loopEnded is called, since that may replace the lanes and their rates. From
    // origin 0, step 16 at 0.25 beats ends at beat 4.
    const double endBeat = laneOrigin_ + static_cast<double>(t.absoluteStep) * rateBeats(pattern.rate[lane]);
    switch (changes_->loopEnded()) {
    case PatternChanges::AtLoopEnd::carryOn: break;
    case PatternChanges::AtLoopEnd::startLanes:
        laneOrigin_ = endBeat;
        startLanes(pattern);
        break;
    case PatternChanges::AtLoopEnd::halt:
        // running_ stops the rest of this block; halted_ keeps the next beginBlock from starting
        // again.
        halted_ = true;
        running_ = false;
        runningFlag_.store(false, std::memory_order_relaxed);
        dropAllPending();
        for (auto& track : tracks_)
            track.currentStep.store(-1, std::memory_order_relaxed);
        break;
    }
}

// Restarts the lanes but not the grid, so a fill runs on across a change of pattern. Step lengths
// and the longest lane are derived anew because the lanes may have other rates and lengths.
void Sequencer::startLanes(const Pattern& pattern) {
    for (int k = 0; k < kGrid; ++k) {
        auto& t = tracks_[static_cast<size_t>(k)];
        t.samplesToNext = 0.0;
        t.nextStep = 0;
        t.absoluteStep = 0;
        t.earlyStep = -1;
        t.firstLoop = -1;
        t.stepLength = rateBeats(pattern.rate[static_cast<size_t>(k)]) * 60.0 * sampleRate_ / tempo_;
        dropPending(k);
    }
    longest_ = longestLane(pattern);
}

// Returns how many entries at the front of due_ are valid. The loop end comes first because it can
// swap the lanes or halt, and after a halt nothing is due.
int Sequencer::collectDue(const Pattern& pattern, int offset) {
    int due = 0;
    checkLoopEnd(pattern);
    if (!running_)
        return 0;
    for (int k = 0; k < kGrid; ++k)
        laneStepDue(pattern, k, offset, due);
    gridStepDue(pattern, offset, due);
    pendingDue(offset, due);
    return due;
}

void Sequencer::laneStepDue(const Pattern& pattern, int k, int offset, int& due) {
    auto& t = tracks_[static_cast<size_t>(k)];
    if (t.samplesToNext > 1e-8)
        return;
    const auto lane = static_cast<size_t>(k);
    const int length = pattern.length[lane];
    const double beats = rateBeats(pattern.rate[lane]);
    const double swing = rateSwings(pattern.rate[lane]) ? 2.0 * pattern.swing - 1.0 : 0.0;
    // Swing moves time between the two steps of a pair without changing the sum: at 6000 samples
    // and 0.2 they last 7200 and 4800.
    const auto span = [&](int64_t step) { return t.stepLength * ((step % 2) == 0 ? 1.0 + swing : 1.0 - swing); };
    const auto gridStep = [beats](int64_t step) {
        // The small addition keeps a product such as 1.9999999999 from being rounded down to 1.
        return static_cast<int64_t>(std::floor(static_cast<double>(step) * beats * 4.0 + 1e-9));
    };
    const auto on = [&](int i) { return ((pattern.lane[lane] >> i) & 1u) != 0; };
    // Steps with the fill condition play in fills only; all others outside them.
    const auto ruleOf = [](const StepDetail& d) {
        return d.condition == kConditionFill ? FillRule::insideFill : FillRule::outsideFill;
    };
    const auto play = [&](int i, int64_t step, double startIn, double shift) {
        const auto& d = pattern.detail[lane][static_cast<size_t>(i)];
        if (!chosen(pattern, k, i, floorDiv(step, length), t.firstLoop, d))
            return;
        scheduleStep(k, k, gridStep(step), ruleOf(d), offset, startIn + shift * t.stepLength, span(step),
                     pattern.vel[lane][static_cast<size_t>(i)], ((pattern.accent[lane] >> i) & 1u) != 0, d,
                     pattern.repeatFade[lane], due);
    };

    const int64_t step = t.absoluteStep;
    const int i = t.nextStep;
    t.currentStep.store(i, std::memory_order_relaxed);
    // Skips a step whose hits were already queued ahead of time, which would otherwise sound
    // twice. A step that should have started early but was not queued plays on its place.
    if (on(i) && t.earlyStep != step)
        play(i, step, 0.0, std::max(0.0, timingShift(pattern.detail[lane][static_cast<size_t>(i)], i, length)));
    t.nextStep = (i + 1) % length;
    // Added, not assigned, so the fraction of a sample left in the countdown carries over and the
    // steps do not drift.
    t.samplesToNext += span(step);
    t.absoluteStep += 1;

    // A step that moves early starts before its place: its hits are queued
    // one step ahead.
    const int next = t.nextStep;
    if (on(next)) {
        const double shift = timingShift(pattern.detail[lane][static_cast<size_t>(next)], next, length);
        if (shift < 0.0) {
            // Marked even if chance or condition then rejects the step, as it has been decided.
            // With 6000 samples to go and a shift of -0.25 steps, its first hit waits 4500.
            t.earlyStep = t.absoluteStep;
            play(next, t.absoluteStep, t.samplesToNext, shift);
        }
    }
}

void Sequencer::gridStepDue(const Pattern& pattern, int offset, int& due) {
    auto& t = tracks_[kGrid];
    if (t.samplesToNext > 1e-8)
        return;
    const double swing = 2.0 * pattern.swing - 1.0;
    const auto span = [&](int64_t step) { return t.stepLength * ((step % 2) == 0 ? 1.0 + swing : 1.0 - swing); };
    // The fill lanes' hits of one grid step; early ones only, or all others.
    const auto play = [&](int64_t g, double startIn, bool early) {
        const auto j = static_cast<int>(positiveModulo(g, kFillSteps));
        for (int v = 0; v < kLanes; ++v) {
            const auto lane = static_cast<size_t>(v);
            if (!((pattern.fill[lane] >> j) & 1u))
                continue;
            const auto& d = pattern.filldetail[lane][static_cast<size_t>(j)];
            const double shift = timingShift(d, j, kFillSteps);
            // The early pass takes only steps that move forward in time; the normal pass takes the
            // others, and also early ones that were not queued, such as when play starts on that
            // step.
            if (early ? !(shift < 0.0) : (shift < 0.0 && t.earlyStep == g))
                continue;
            // Everything here sounds inside a fill, so a step that asks for no fill can never
            // play. The key kLanes + v keeps fill chances apart from those of the lane itself.
            if (d.condition == kConditionNotFill ||
                !chosen(pattern, kLanes + v, j, floorDiv(g, kFillSteps), t.firstLoop, d))
                continue;
            const double moved = early ? shift : std::max(0.0, shift);
            scheduleStep(kGrid, v, g, FillRule::insideFill, offset, startIn + moved * t.stepLength, span(g),
                         pattern.fillvel[lane][static_cast<size_t>(j)], ((pattern.fillacc[lane] >> j) & 1u) != 0, d,
                         pattern.repeatFade[lane], due);
        }
    };

    const int64_t g = t.absoluteStep;
    if (inFill(g)) {
        t.currentStep.store(static_cast<int32_t>(positiveModulo(g, kFillSteps)), std::memory_order_relaxed);
        play(g, 0.0, false);
    } else {
        t.currentStep.store(-1, std::memory_order_relaxed);
    }
    t.nextStep = (t.nextStep + 1) % kFillSteps;
    t.samplesToNext += span(g);
    t.absoluteStep += 1;
    // Tested for the next step on its own, so the first step of a fill can start early while the
    // step before it is still outside.
    if (inFill(t.absoluteStep)) {
        t.earlyStep = t.absoluteStep;
        play(t.absoluteStep, t.samplesToNext, true);
    }
}

void Sequencer::scheduleStep(int track, int voice, int64_t gridStep, FillRule rule, int offset, double startIn,
                             double span, int velocity, bool accented, const StepDetail& detail, int fade, int& due) {
    // Spreads the repeats evenly over the step: three hits in 6000 samples fall at 0, 2000 and
    // 4000. Only the first keeps the accent.
    const int hits = std::clamp<int>(detail.repeats, 1, kMaxRepeats);
    for (int r = 0; r < hits; ++r) {
        const double at = startIn + span * r / hits;
        const int v = repeatVelocity(velocity, fade, r);
        const bool a = accented && r == 0;
        // A hit due now is tested against the fill at once; a later one carries its rule along and
        // is tested when its time comes. Hits beyond the room in either array are dropped.
        if (at <= 1e-8) {
            if ((rule == FillRule::insideFill) == inFill(gridStep) && due < kMaxDue)
                due_[static_cast<size_t>(due++)] = StepTrigger{voice, offset, a, v};
        } else if (pendingCount_ < kMaxPending) {
            pending_[static_cast<size_t>(pendingCount_++)] = PendingHit{
                at, gridStep, static_cast<int16_t>(track), static_cast<int8_t>(voice), static_cast<uint8_t>(v),
                a,  rule};
        }
    }
}

// Moves the hits that still wait to the front in their old order. kept never passes h, so no
// unread hit is overwritten. A due hit whose fill rule fails is removed unheard.
void Sequencer::pendingDue(int offset, int& due) {
    int kept = 0;
    for (int h = 0; h < pendingCount_; ++h) {
        const auto& hit = pending_[static_cast<size_t>(h)];
        if (hit.samplesUntil > 1e-8) {
            pending_[static_cast<size_t>(kept++)] = hit;
            continue;
        }
        if ((hit.rule == FillRule::insideFill) == inFill(hit.gridStep) && due < kMaxDue)
            due_[static_cast<size_t>(due++)] = StepTrigger{hit.voice, offset, hit.accented, hit.velocity};
    }
    pendingCount_ = kept;
}

// The result can hold a fraction, and can be zero or less when something is already due.
double Sequencer::soonestEvent() const {
    double soonest = tracks_[0].samplesToNext;
    for (const auto& t : tracks_)
        soonest = std::min(soonest, t.samplesToNext);
    for (int h = 0; h < pendingCount_; ++h)
        soonest = std::min(soonest, pending_[static_cast<size_t>(h)].samplesUntil);
    return soonest;
}

// Countdowns may end slightly below zero when an event lies between two samples; the next span is
// added to that remainder.
void Sequencer::advance(int samples) {
    for (auto& t : tracks_)
        t.samplesToNext -= samples;
    for (int h = 0; h < pendingCount_; ++h)
        pending_[static_cast<size_t>(h)].samplesUntil -= samples;
}

// Goes by track, not by voice: fill hits are queued under kGrid, so dropping a lane's hits leaves
// the fill hits of the same voice waiting.
void Sequencer::dropPending(int track) {
    int kept = 0;
    for (int h = 0; h < pendingCount_; ++h)
        if (pending_[static_cast<size_t>(h)].track != track)
            pending_[static_cast<size_t>(kept++)] = pending_[static_cast<size_t>(h)];
    pendingCount_ = kept;
}

} // namespace korvo
