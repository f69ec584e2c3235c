#pragma once

#include "KorvoProcessor.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

namespace halden {

// One reading of everything a status tick may carry, taken once per timer
// tick and shared by every connected page. Taking it reads and clears the
// processor's peak level and hit mask.
struct StatusReading {
    std::array<int, korvo::kLanes> pos{};
    bool playing = false;
    int fill = 0;
    int fpos = -1;
    bool host = false;
    juce::String sync = "internal"; // what gives the tempo (see KorvoProcessor::syncSource)
    int peers = -1;                 // the transport's peers, -1 where none are counted
    double bpm = 120.0;
    float peak = 0.0f;
    int hits = 0;
    uint64_t patternRevision = 0;
    int pattern = 0; // the pattern that plays
    int queued = -1; // the pattern waiting to take over, -1 for none
    int entry = -1;  // the song entry that plays, -1 outside song play
    uint64_t learnRevision = 0;
    juce::var learn;           // the learned controls when learnRevision is new to the tracker asking
    std::vector<float> values; // normalised, one per panel parameter
    juce::var kit;             // {"name", "src", "edited"}
    juce::String kitText;      // the kit summary as one line of JSON
    std::optional<int> updateCounter;
    juce::String updateText;
};

StatusReading readStatus(KorvoProcessor& processor, const juce::Array<juce::RangedAudioParameter*>& parameters,
                         std::optional<int> updateCounter = {}, const juce::String& updateText = {});

// The change tracking of one page: builds its "tick" payload from a reading
// and decides whether to send it. A new tracker sends every parameter in its
// first tick; while something changes or plays every tick is sent, for one
// second after the last change too, then every 15th. The pattern's revision
// goes in a tick when it moved, so that the page fetches the pattern again.
// A page that says it is hidden draws nothing: it is looked at only every
// 15th tick, whatever plays or changes, and what changed meanwhile goes in
// that tick.
class TickTracker {
  public:
    explicit TickTracker(size_t numParameters);

    // The payload to send now, or nothing. The tracking advances either way.
    std::optional<juce::var> next(const StatusReading& reading,
                                  const juce::Array<juce::RangedAudioParameter*>& parameters, juce::uint32 nowMs);

    // After the page was rebuilt: every parameter and the update text again.
    void resendEverything();

    // The page was hidden or shown again.
    void setShown(bool shown);

  private:
    std::vector<float> lastSentValues_;
    std::array<int, korvo::kLanes> lastPositions_{};
    bool lastPlaying_ = false;
    int lastFill_ = 0;
    double lastBpm_ = 0.0;
    juce::String lastSync_;
    int lastPeers_ = -1;
    int lastPattern_ = 0;
    int lastQueued_ = -1;
    int lastEntry_ = -1;
    juce::uint32 lastSendTime_ = 0;
    int idleTicks_ = 0;
    bool shown_ = true;
    int hiddenTicks_ = 0;
    juce::String lastKit_ = "null";
    int lastUpdateCounter_ = -1;
    std::optional<uint64_t> lastRevision_;
    std::optional<uint64_t> lastLearnRevision_;

  public:
    // Whether a reading must carry the learned controls for this page.
    bool wantsLearn(uint64_t revision) const { return lastLearnRevision_ != revision; }
};

} // namespace halden
