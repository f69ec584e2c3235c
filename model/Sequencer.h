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

    // Chooses what plays when the transport starts and at the end of each
    // loop of the playing pattern; the audio thread's pattern player.
    class PatternChanges {
      public:
        enum class AtLoopEnd { carryOn, startLanes, halt };
        // The transport started with the sequencer's own clock: the first
        // pattern may be put in place before any track looks at it.
        virtual void transportStarted() = 0;
        // The playing pattern's longest lane ended a loop; called before any
        // step at that place plays. startLanes: other lanes were put in
        // place and start from their first step; halt: nothing more plays
        // until the transport starts again.
        virtual AtLoopEnd loopEnded() = 0;

      protected:
        ~PatternChanges() = default;
    };

    Sequencer();

    void setPatternChanges(PatternChanges* changes) { changes_ = changes; }

    // Whether the transport runs for this pattern and host position.
    static bool runs(const Pattern& pattern, const HostPosition& host);

    // When the host drives: the beat the lanes count their steps from (the
    // grid always counts from the host's zero). Set before beginBlock.
    void setLaneOrigin(double beat);
    double laneOrigin() const { return laneOrigin_; }

    // Plays nothing until the transport starts again (free running) or
    // until set false (the host drives). Set before beginBlock.
    void setHalted(bool halted) { halted_ = halted; }
    bool halted() const { return halted_; }

    // Restarts every track at step 0 without changing the running state.
    void restart();

    // The per-block clock: tempo, running state, track positions and fills.
    void beginBlock(const Pattern& pattern, double sampleRate, const HostPosition& host, int fillEveryBars,
                    bool fillSwitchPressed);

    // Fires due steps and renders the stretch [offset, offset + length) in
    // pieces that end where the next step or hit falls.
    template <typename Fire, typename Render>
    void renderStretch(const Pattern& pattern, int offset, int length, Fire&& fire, Render&& render) {
        while (length > 0) {
            if (running_) {
                const int due = collectDue(pattern, offset);
                for (int i = 0; i < due; ++i)
                    fire(due_[static_cast<size_t>(i)]);
            }
            int piece = length;
            if (running_) {
                const double ahead = std::max(1.0, std::ceil(soonestEvent() - 1e-8));
                piece = ahead < static_cast<double>(length) ? static_cast<int>(ahead) : length;
            }
            render(offset, piece);
            if (running_)
                advance(piece);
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
    struct Track {
        int32_t nextStep = 0;
        int64_t absoluteStep = 0;
        double samplesToNext = 0.0;
        double stepLength = 0.0;
        // The step whose early hits were scheduled a step ahead; -1 for none.
        int64_t earlyStep = -1;
        // The loop of the lane in which the transport started.
        int64_t firstLoop = 0;
        std::atomic<int32_t> currentStep{-1};
    };

    // When a hit that waits in the queue may still play, by the fill at its
    // place on the sixteenth grid.
    enum class FillRule : uint8_t { outsideFill, insideFill };

    // A hit moved from its step's place or repeated within it.
    struct PendingHit {
        double samplesUntil;
        int64_t gridStep;
        int16_t track;
        int8_t voice;
        uint8_t velocity;
        bool accented;
        FillRule rule;
    };

    // Room for every hit that can wait at once: a hit waits at most one and
    // a half steps, so each lane's track holds the hits of three steps at
    // most, and the grid's track those of three steps of sixteen fill lanes.
    static constexpr int kMaxPending = 4 * kMaxRepeats * (kGrid + kLanes);
    // Triggers due at one offset: a step of every lane and every fill lane,
    // and the whole queue.
    static constexpr int kMaxDue = kGrid + kLanes + kMaxPending;

    bool inFill(int64_t gridStep) const;
    void updateFills(const Pattern& pattern, bool generationChanged, bool hostInfoChanged, bool fillSwitchPressed);

    // Gathers the triggers due at offset into due_ and moves every due track
    // to its next step; returns how many.
    int collectDue(const Pattern& pattern, int offset);
    void laneStepDue(const Pattern& pattern, int track, int offset, int& due);
    void gridStepDue(const Pattern& pattern, int offset, int& due);
    void pendingDue(int offset, int& due);
    // Plays or queues the hits of one step that starts startIn samples from
    // now (negative when already begun) and lasts span samples.
    void scheduleStep(int track, int voice, int64_t gridStep, FillRule rule, int offset, double startIn, double span,
                      int velocity, bool accented, const StepDetail& detail, int fade, int& due);
    double soonestEvent() const;
    // At a loop end of the playing pattern, asks changes_ what comes next.
    void checkLoopEnd(const Pattern& pattern);
    // Every lane starts again at its first step now, in a loop that is not
    // the transport's first; the grid keeps on.
    void startLanes(const Pattern& pattern);
    void advance(int samples);
    void dropPending(int track);
    void dropAllPending() { pendingCount_ = 0; }

    std::array<Track, kTracks> tracks_;
    PatternChanges* changes_ = nullptr;
    double sampleRate_ = 48000.0;
    double laneOrigin_ = 0.0;
    int longest_ = 0;
    // The longest lane's next step is the first of its lanes' new start:
    // not a loop end.
    bool freshLanes_ = true;
    bool originMoved_ = false;
    bool halted_ = false;
    std::array<PendingHit, kMaxPending> pending_{};
    int pendingCount_ = 0;
    std::array<StepTrigger, kMaxDue> due_{};
    double tempo_ = 120.0;
    bool running_ = false;
    bool previousRunning_ = false;
    bool previousHostInfo_ = false;
    bool previousFollow_ = false;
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
