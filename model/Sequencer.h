/*
 * Cuts a block into pieces at step boundaries, so that a trigger comes before the first sample it
 * affects. After beginBlock() has placed the tracks, renderStretch() alternates between firing due
 * tracks, rendering up to the nearest next step and counting all tracks down. The grid track runs
 * beside the lanes: during a fill it plays the fill pattern while the lanes go on counting without
 * firing, so they come back in place.
 */
#pragma once

#include "Pattern.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace korvo {

// Turns the audio copy of the pattern into sample-exact step triggers. Audio
// thread only, except for the atomics the panel reads.
class Sequencer {
  public:
    static constexpr int kTracks = 17; // sixteen voice lanes and the sixteenth-note grid
    static constexpr int kGrid = 16;

    struct HostPosition {
        bool present = false;
        bool playing = false;
        double tempo = 0.0; // 0 when the host gave none
        double ppq = 0.0;   // NaN when the host gave none
    };

    // A step due now: voice, offset in the block, accented, step velocity.
    struct StepTrigger {
        int voice;
        int offset;
        bool accented;
        int velocity;
    };

    Sequencer();

    // Restarts every track at step 0 without changing the running state.
    void restart();

    // The per-block clock: tempo, running state, track positions and fills.
    void beginBlock(const Pattern& pattern, double sampleRate, const HostPosition& host, int fillEveryBars,
                    bool fillSwitchPressed);

    // Fires due steps and renders the stretch [offset, offset + length) in
    // pieces that end where the next step falls.
    template <typename Fire, typename Render>
    void renderStretch(const Pattern& pattern, int offset, int length, Fire&& fire, Render&& render) {
        while (length > 0) {
            if (running_)
                fireDueTracks(pattern, offset, fire);
            int piece = length;
            if (running_) {
                double soonest = tracks_[0].samplesToNext;
                for (const auto& t : tracks_)
                    soonest = std::min(soonest, t.samplesToNext);
                // The fraction lost by rounding up stays in samplesToNext, so steps of 5512.5
                // samples fall at 5513 and then 11025, without drift. The minimum of one sample
                // keeps the loop moving when a track is still due after firing.
                const double ahead = std::max(1.0, std::ceil(soonest - 1e-8));
                piece = ahead < static_cast<double>(length) ? static_cast<int>(ahead) : length;
            }
            render(offset, piece);
            if (running_)
                for (auto& t : tracks_)
                    t.samplesToNext -= piece;
            offset += piece;
            length -= piece;
        }
    }

    double effectiveTempo() const { return tempo_; }
    bool running() const { return running_; }

    // What the panel reads.
    int currentStep(int track) const { return tracks_[static_cast<size_t>(track)].currentStep.load(); }
    bool runningFlag() const { return runningFlag_.load(); }
    bool hostInfoFlag() const { return hostInfoFlag_.load(); }
    // 0 no fill, 1 requested and waiting for its beat, 2 playing or next to play.
    int fillState() const { return fillState_.load(); }
    int fillPosition() const;

  private:
    // nextStep wraps at the lane's length and picks the pattern bit. absoluteStep does not wrap
    // and decides swing and fills, so a lane of 15 steps keeps its swing in time with the others.
    struct Track {
        int32_t nextStep = 0;
        int64_t absoluteStep = 0;
        double samplesToNext = 0.0;
        // 0 until the first block, when there is no wait to rescale yet.
        double stepLength = 0.0;
        std::atomic<int32_t> currentStep{-1};
    };

    bool inFill(int64_t gridStep) const;
    void updateFills(const Pattern& pattern, bool generationChanged, bool hostInfoChanged, bool fillSwitchPressed);

    template <typename Fire> void fireDueTracks(const Pattern& pattern, int offset, Fire& fire) {
        const double u = 2.0 * pattern.swing - 1.0;
        for (int k = 0; k < kTracks; ++k) {
            auto& t = tracks_[static_cast<size_t>(k)];
            // The same tolerance as in renderStretch(): a step that rounding left 1e-9 samples
            // away fires now, not a sample late.
            if (t.samplesToNext > 1e-8)
                continue;
            const bool even = (t.absoluteStep % 2) == 0;
            if (k < kGrid) {
                const auto lane = static_cast<size_t>(k);
                const int i = t.nextStep;
                t.currentStep.store(i, std::memory_order_relaxed);
                if ((pattern.lane[lane] >> i) & 1u) {
                    const double beats = rateBeats(pattern.rate[lane]);
                    // The lane step's place on the sixteenth-note grid, which the fill test needs
                    // whatever the lane's rate: step 9 at 0.125 beats gives 4.5, so grid step 4.
                    // The 1e-9 lifts products that rounding left just under a whole number.
                    const auto h =
                        static_cast<int64_t>(std::floor(static_cast<double>(t.absoluteStep) * beats * 4.0 + 1e-9));
                    if (!inFill(h))
                        fire(StepTrigger{k, offset, ((pattern.accent[lane] >> i) & 1u) != 0,
                                         pattern.vel[lane][static_cast<size_t>(i)]});
                }
                t.nextStep = (i + 1) % pattern.length[lane];
                const double swing = rateSwings(pattern.rate[lane]) ? u : 0.0;
                // Even steps stretch and odd ones shrink by the same share, so a pair keeps its
                // length: with u = 0.2, two steps of 6000 samples become 7200 and 4800.
                // beginBlock() places swung steps by the same rule.
                t.samplesToNext += t.stepLength * (even ? 1.0 + swing : 1.0 - swing);
            } else {
                const int64_t g = t.absoluteStep;
                if (inFill(g)) {
                    const auto j = static_cast<int>(((g % 16) + 16) % 16);
                    t.currentStep.store(j, std::memory_order_relaxed);
                    for (int v = 0; v < kLanes; ++v) {
                        const auto lane = static_cast<size_t>(v);
                        if ((pattern.fill[lane] >> j) & 1u)
                            fire(StepTrigger{v, offset, ((pattern.fillacc[lane] >> j) & 1u) != 0,
                                             pattern.fillvel[lane][static_cast<size_t>(j)]});
                    }
                } else {
                    t.currentStep.store(-1, std::memory_order_relaxed);
                }
                t.nextStep = (t.nextStep + 1) % 16;
                t.samplesToNext += t.stepLength * (even ? 1.0 + u : 1.0 - u);
            }
            t.absoluteStep += 1;
        }
    }

    std::array<Track, kTracks> tracks_;
    double tempo_ = 120.0;
    bool running_ = false;
    bool previousRunning_ = false;
    bool previousHostInfo_ = false;
    uint64_t lastGeneration_ = 0;
    int fillEveryBars_ = 0;
    int64_t fillSwitchPresses_ = 0;
    // The total of presses already acted on. updateFills() compares totals, so a pattern seen in
    // two blocks does not count its presses twice.
    int64_t fillRequestsHandled_ = 0;
    // Grid steps, with the end exclusive; both are -1 when no requested fill is set.
    int64_t fillStart_ = -1;
    int64_t fillEnd_ = -1;

    std::atomic<bool> runningFlag_{false};
    std::atomic<bool> hostInfoFlag_{false};
    std::atomic<int32_t> fillState_{0};
};

} // namespace korvo
