/*
 * Works out at the start of a block where each track's next step falls: from the host's beat
 * position while the host plays, otherwise by carrying on from the last block, or from step 0
 * after a restart. Fills are settled after the tracks, because they are scheduled from the grid
 * track's new position. renderStretch() then counts down from these results, so beginBlock() has
 * to come first.
 */
#include "Sequencer.h"

#include <algorithm>

namespace korvo {

namespace {

// Rounds down where C++ division rounds toward zero, so steps before position 0 fall in the right
// bar: -1 over 16 gives -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t positiveModulo(int64_t a, int64_t b) { return ((a % b) + b) % b; }

} // namespace

Sequencer::Sequencer() { restart(); }

void Sequencer::restart() {
    for (auto& t : tracks_) {
        t.nextStep = 0;
        t.absoluteStep = 0;
        t.samplesToNext = 0.0;
        t.currentStep.store(-1, std::memory_order_relaxed);
    }
}

// A requested fill covers [fillStart_, fillEnd_). Automatic ones take the last bar of each group
// of n: with n = 4, grid steps 48 to 63 are the first.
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

void Sequencer::beginBlock(const Pattern& pattern, double sampleRate, const HostPosition& host, int fillEveryBars,
                           bool fillSwitchPressed) {
    tempo_ = host.tempo > 0.0 && std::isfinite(host.tempo) ? host.tempo : pattern.bpm;
    running_ = pattern.enabled && (host.present ? host.playing : pattern.started);
    runningFlag_.store(running_, std::memory_order_relaxed);
    hostInfoFlag_.store(host.present, std::memory_order_relaxed);
    fillEveryBars_ = fillEveryBars;

    const bool generationChanged = pattern.generation != lastGeneration_;
    const bool hostInfoChanged = host.present != previousHostInfo_;
    const bool followHost = host.present && running_ && std::isfinite(host.ppq);
    const bool restartTracks = (!host.present && generationChanged) || running_ != previousRunning_ || hostInfoChanged;
    const double u = 2.0 * pattern.swing - 1.0;

    for (int k = 0; k < kTracks; ++k) {
        auto& t = tracks_[static_cast<size_t>(k)];
        const bool grid = k == kGrid;
        const auto lane = static_cast<size_t>(std::min(k, kGrid - 1));
        const double beats = grid ? 0.25 : rateBeats(pattern.rate[lane]);
        const int length = grid ? 16 : pattern.length[lane];
        const double stepLength = beats * 60.0 * sampleRate / tempo_;

        if (followHost) {
            const double p = grid ? 4.0 * host.ppq : host.ppq / beats;
            // p is the host position in steps. Looking back almost one sample catches a step that
            // fell just before this block, which renderStretch() had rounded up to this block's
            // first sample.
            const double d = p - 0.9999999 / stepLength;
            const double swing = (grid || rateSwings(pattern.rate[lane])) ? u : 0.0;
            auto start = [swing](int64_t s) { return static_cast<double>(s) + ((s % 2) != 0 ? swing : 0.0); };
            auto s = static_cast<int64_t>(std::floor(d - swing));
            // With swing 0.2, steps of 6000 samples and p = 5.08, the search starts at 4, passes
            // it and stops at 5, which swing puts at 5.2: 720 samples to wait.
            while (!(start(s) > d))
                ++s;
            t.samplesToNext = std::max(0.0, (start(s) - p) * stepLength);
            t.absoluteStep = s;
            t.nextStep = static_cast<int32_t>(positiveModulo(s, length));
            t.currentStep.store(static_cast<int32_t>((t.nextStep + length - 1) % length), std::memory_order_relaxed);
        } else if (restartTracks) {
            t.samplesToNext = 0.0;
            t.nextStep = 0;
            t.absoluteStep = 0;
            t.currentStep.store(-1, std::memory_order_relaxed);
        } else if (t.stepLength > 0.0 && t.stepLength != stepLength) {
            // A new tempo or rate keeps the fraction of the step still to go: 3000 of 6000 samples
            // become 2500 of 5000.
            t.samplesToNext *= stepLength / t.stepLength;
        }
        t.stepLength = stepLength;
        if (t.nextStep >= length)
            t.nextStep = 0;
        if (!running_ || t.currentStep.load(std::memory_order_relaxed) >= length)
            t.currentStep.store(-1, std::memory_order_relaxed);
    }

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
    const int64_t requests = static_cast<int64_t>(pattern.fillPresses) + fillSwitchPresses_;
    const int64_t fresh = requests - fillRequestsHandled_;
    if (fresh != 0) {
        if (running_) {
            bool scheduled = false;
            for (int64_t r = 0; r < std::min<int64_t>(fresh, 4); ++r) {
                // A press while a fill is still waiting cancels it.
                if (fillStart_ >= 0 && fillStart_ > t16) {
                    fillStart_ = -1;
                    scheduled = false;
                } else {
                    // Rounds up to a beat: 5 gives 8, and 8 stays 8. The fill lasts to the end of
                    // the bar it starts in, so a press at 13 gives 16 to 32.
                    fillStart_ = floorDiv(t16 + 3, 4) * 4;
                    scheduled = true;
                }
            }
            if (fresh > 0)
                fillEnd_ = scheduled ? floorDiv(fillStart_, 16) * 16 + 16 : -1;
        }
        // Also reached while stopped, so presses made then are dropped, not played at the next
        // start.
        fillRequestsHandled_ = requests;
    }
    // Strictly past the end: when t16 and fillEnd_ are both 16, step 15 is still the current one,
    // and the state below needs the bounds to report it.
    if (fillEnd_ >= 0 && t16 > fillEnd_)
        fillStart_ = fillEnd_ = -1;

    int state = 0;
    if (running_) {
        if (inFill(t16 - 1) || inFill(t16))
            state = 2;
        else if (fillStart_ >= 0)
            state = 1;
    }
    fillState_.store(state, std::memory_order_relaxed);
}

} // namespace korvo
