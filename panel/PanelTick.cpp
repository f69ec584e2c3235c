/*
 * Turns the processor's state into the status ticks a page draws from. readStatus gathers one
 * StatusReading but leaves learn void; it reaches a page only if the caller fills it in before
 * next, when wantsLearn asks. Each TickTracker compares the shared reading with what it remembers,
 * adds parameters, kit, update text and revisions only where they differ, and decides from change
 * and elapsed time whether the payload goes out.
 */
#include "PanelTick.h"

namespace halden {

namespace {

// An idle page, or a hidden one, gets one of this many timer ticks.
constexpr int kIdleEvery = 15;

} // namespace

StatusReading readStatus(KorvoProcessor& processor, const juce::Array<juce::RangedAudioParameter*>& parameters,
                         std::optional<int> updateCounter, const juce::String& updateText) {
    StatusReading r;
    const auto& sequencer = processor.sequencer();
    for (int lane = 0; lane < korvo::kLanes; ++lane)
        r.pos[static_cast<size_t>(lane)] = sequencer.currentStep(lane);
    r.playing = sequencer.runningFlag();
    r.fill = sequencer.fillState();
    r.fpos = r.playing && r.fill == 2 ? sequencer.fillPosition() : -1;
    r.host = sequencer.hostInfoFlag();
    r.sync = processor.syncSource();
    r.peers = processor.syncPeers();
    r.bpm = processor.hostTempo().value_or(processor.copyPattern().bpm);
    r.peak = processor.takePeakLevel();
    r.hits = static_cast<int>(processor.takeHitMask());
    r.patternRevision = processor.patternRevision();
    r.pattern = processor.patternPlayer().playing();
    r.queued = processor.patternPlayer().queued();
    r.entry = processor.patternPlayer().entry();
    r.learnRevision = processor.learnedControls().revision();
    r.values.reserve(static_cast<size_t>(parameters.size()));
    // Same order as the parameter list: next() pairs values with parameters by index, so both
    // calls need the same list.
    for (auto* parameter : parameters)
        r.values.push_back(parameter->getValue());
    r.kit = juce::var(processor.kitState().statusObject().get());
    // The text is there for comparing: two juce::var holding separate DynamicObjects differ even
    // when their contents match.
    r.kitText = juce::JSON::toString(r.kit, true, 15);
    r.updateCounter = updateCounter;
    r.updateText = updateText;
    return r;
}

// Normalised values lie in 0 to 1, so -1 differs from each of them and the first tick carries
// every parameter.
TickTracker::TickTracker(size_t numParameters) : lastSentValues_(numParameters, -1.0f) { lastPositions_.fill(-1); }

void TickTracker::setShown(bool shown) {
    shown_ = shown;
    hiddenTicks_ = 0;
}

void TickTracker::resendEverything() {
    std::fill(lastSentValues_.begin(), lastSentValues_.end(), -1.0f);
    lastUpdateCounter_ = -1;
    lastRevision_.reset();
    lastLearnRevision_.reset();
}

std::optional<juce::var> TickTracker::next(const StatusReading& r,
                                           const juce::Array<juce::RangedAudioParameter*>& parameters,
                                           juce::uint32 nowMs) {
    // Ticks 1 to 14 of a hidden page end here before anything is compared or stored, so the 15th
    // still finds every difference since the last one looked at.
    if (!shown_ && ++hiddenTicks_ % kIdleEvery != 0)
        return std::nullopt;
    auto params = new juce::DynamicObject();
    const size_t count = std::min(r.values.size(), lastSentValues_.size());
    for (size_t i = 0; i < count; ++i)
        if (r.values[i] != lastSentValues_[i]) {
            params->setProperty(parameters.getUnchecked(static_cast<int>(i))->getParameterID(), r.values[i]);
            lastSentValues_[i] = r.values[i];
        }

    auto tick = new juce::DynamicObject();
    juce::Array<juce::var> pos;
    for (const int p : r.pos)
        pos.add(p);
    tick->setProperty("pos", pos);
    tick->setProperty("playing", r.playing);
    tick->setProperty("fill", r.fill);
    tick->setProperty("fpos", r.fpos);
    tick->setProperty("host", r.host);
    tick->setProperty("sync", r.sync);
    if (r.peers >= 0)
        tick->setProperty("peers", r.peers);
    tick->setProperty("bpm", r.bpm);
    tick->setProperty("peak", r.peak);
    tick->setProperty("hits", r.hits);
    tick->setProperty("pattern", r.pattern);
    tick->setProperty("queued", r.queued);
    tick->setProperty("entry", r.entry);
    const bool paramsChanged = !params->getProperties().isEmpty();
    tick->setProperty("params", juce::var(params));

    bool noted = false;
    if (r.kitText != lastKit_) {
        lastKit_ = r.kitText;
        tick->setProperty("kit", r.kit);
        noted = true;
    }
    if (r.updateCounter && *r.updateCounter != lastUpdateCounter_) {
        lastUpdateCounter_ = *r.updateCounter;
        tick->setProperty("upd", r.updateText);
        noted = true;
    }
    // While learn is void the revision stays unrecorded, so wantsLearn keeps asking until a
    // reading brings the controls.
    if (wantsLearn(r.learnRevision) && !r.learn.isVoid()) {
        lastLearnRevision_ = r.learnRevision;
        tick->setProperty("learn", r.learn);
        noted = true;
    }
    if (r.patternRevision != lastRevision_) {
        lastRevision_ = r.patternRevision;
        tick->setProperty("rev", static_cast<juce::int64>(r.patternRevision));
        noted = true;
    }

    const bool changed = r.peak > 0.0f || paramsChanged || r.playing != lastPlaying_ || r.pos != lastPositions_ ||
                         r.bpm != lastBpm_ || r.hits != 0 || r.fill != lastFill_ || r.fpos >= 0 || r.playing || noted ||
                         r.sync != lastSync_ || r.peers != lastPeers_ || r.pattern != lastPattern_ ||
                         r.queued != lastQueued_ || r.entry != lastEntry_;
    // Holds the time of the last change, not of the last payload: the ticks sent during the quiet
    // second must not extend it.
    if (changed)
        lastSendTime_ = nowMs;
    // Storing these even when nothing is sent loses nothing: a difference in one of them has
    // already set changed, and a changed tick is always returned.
    lastPlaying_ = r.playing;
    lastPositions_ = r.pos;
    lastFill_ = r.fill;
    lastBpm_ = r.bpm;
    lastSync_ = r.sync;
    lastPeers_ = r.peers;
    lastPattern_ = r.pattern;
    lastQueued_ = r.queued;
    lastEntry_ = r.entry;

    const juce::var payload(tick);
    if (changed) {
        idleTicks_ = 0;
        return payload;
    }
    // Unsigned subtraction survives the counter's wrap: from 4294967000 to 500 gives 796 ms, still
    // within the second.
    if (nowMs - lastSendTime_ <= 1000)
        return payload;
    // Counts only the calls that get this far, so a page both hidden and idle gets one payload in
    // 15 times 15 = 225 timer ticks.
    if (++idleTicks_ % kIdleEvery == 0)
        return payload;
    return std::nullopt;
}

} // namespace halden
