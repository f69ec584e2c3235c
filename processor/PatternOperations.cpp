// The pattern edits KorvoProcessor offers the panel, state loading and the
// loop renderer. Message thread only.
#include "FillEvery.h"
#include "KorvoProcessor.h"
#include "LaneArguments.h"
#include "ParameterGesture.h"
#include "SequencerFormat.h"
#include "StepDetailArguments.h"

namespace halden {

// Applies edits to the shared pattern state by running small lambdas through pattern_, with edit
// for the playing pattern and editBank for the stored patterns and the song. Argument lists are
// parsed before an edit begins, so a refused list changes nothing. Mutes and the automatic fill
// interval go through host parameters instead, so the host sees those changes as gestures. Tempo,
// play and stop are also passed to an external transport when one is set. Counters such as
// generation, fillPresses and requests mark events, so replacing a pattern or bank has to carry
// them on.
void KorvoProcessor::setLane(const juce::Array<juce::var>& args) {
    if (const auto edit = parseLaneEdit(args))
        pattern_.edit([&](korvo::Pattern& p) { applyLaneEdit(p, *edit); });
}

bool KorvoProcessor::setSteps(const juce::Array<juce::var>& args) {
    const auto changes = parseStepChanges(args);
    if (changes)
        pattern_.edit([&](korvo::Pattern& p) { korvo::applyStepChanges(p, *changes); });
    return changes.has_value();
}

bool KorvoProcessor::setStepDetail(const juce::Array<juce::var>& args) {
    const auto edit = parseStepDetail(args);
    if (edit)
        pattern_.edit([&](korvo::Pattern& p) { applyStepDetail(p, *edit); });
    return edit.has_value();
}

// An accepted edit's voice indexes repeatFade directly, so the range check has to happen in
// parseRepeatFade.
bool KorvoProcessor::setRepeatFade(const juce::Array<juce::var>& args) {
    const auto edit = parseRepeatFade(args);
    if (edit)
        pattern_.edit([&](korvo::Pattern& p) {
            p.repeatFade[static_cast<size_t>(edit->voice)] = static_cast<uint8_t>(edit->percent);
        });
    return edit.has_value();
}

bool KorvoProcessor::setSeed(const juce::Array<juce::var>& args) {
    const auto seed = parseSeed(args);
    if (seed)
        pattern_.edit([&](korvo::Pattern& p) { p.seed = *seed; });
    return seed.has_value();
}

// The value is in the parameter's own units, such as a choice's index, not normalised to 0..1. An
// unknown ID is ignored.
void KorvoProcessor::setParameterWithGesture(const juce::String& id, float plainValue) {
    if (auto* parameter = state_.getParameter(id))
        setPlainValueInGesture(*parameter, plainValue);
}

// Bit v of the mask is voice v, so 5 mutes voices 0 and 2 and unmutes the others. Voices already
// in the wanted state are skipped, which keeps empty gestures away from the host.
void KorvoProcessor::setMutes(int mask) {
    for (int v = 0; v < korvo::kNumVoices; ++v) {
        const juce::String id = muteParameterId(v);
        const bool wanted = ((mask >> v) & 1) != 0;
        const bool current = state_.getRawParameterValue(id)->load() >= 0.5f;
        if (wanted != current)
            setParameterWithGesture(id, wanted ? 1.0f : 0.0f);
    }
}

void KorvoProcessor::setSolos(int mask) {
    pattern_.edit([mask](korvo::Pattern& p) { p.solos = static_cast<uint16_t>(mask & 0xFFFF); });
}

// The transport gets the tempo read back from the stored pattern rather than the argument, so both
// run at the same value. The pointer is loaded once, so the null test and the call use the same
// transport.
void KorvoProcessor::setBpm(double bpm) {
    pattern_.edit([bpm](korvo::Pattern& p) { p.bpm = bpm; });
    if (auto* transport = externalTransport_.load())
        transport->setTempo(copyPattern().bpm);
}

void KorvoProcessor::setSwing(double swing) {
    pattern_.edit([swing](korvo::Pattern& p) { p.swing = swing; });
}

void KorvoProcessor::setAccentAmount(double amount) {
    pattern_.edit([amount](korvo::Pattern& p) { p.accentAmount = amount; });
}

void KorvoProcessor::setSequencerEnabled(bool enabled) {
    pattern_.edit([enabled](korvo::Pattern& p) { p.enabled = enabled; });
}

// A running count rather than a flag, so two presses in quick succession still differ from one.
void KorvoProcessor::pressFill() {
    pattern_.edit([](korvo::Pattern& p) { ++p.fillPresses; });
}

// The parameter holds the index of a choice, so the number of bars is converted first.
void KorvoProcessor::setFillEvery(int bars) {
    setParameterWithGesture("fill_every", static_cast<float>(korvo::fillEveryChoice(bars)));
}

void KorvoProcessor::play() {
    if (auto* transport = externalTransport_.load())
        transport->start();
    // A song that stopped at its end leaves the transport started: play
    // starts it again from its top.
    const uint32_t ends = patternPlayer_.songEnds();
    // With two ends noted at the last play and three counted now, the song has ended since, and
    // the generation rises although started is still true. Without a new end, a second play leaves
    // a running pattern alone.
    const bool ended = ends != songEndsAtPlay_;
    songEndsAtPlay_ = ends;
    pattern_.edit([ended](korvo::Pattern& p) {
        if (!p.started || ended) {
            p.started = true;
            ++p.generation;
        }
    });
}

void KorvoProcessor::stop() {
    if (auto* transport = externalTransport_.load())
        transport->stop();
    pattern_.edit([](korvo::Pattern& p) {
        p.started = false;
        ++p.generation;
    });
}

// The pattern arrives stopped. Generation and fill presses are read before the assignment
// overwrites them: with 7 and 3 stored, the result has 8 and 3 whatever incoming holds.
void KorvoProcessor::setPattern(const korvo::Pattern& incoming) {
    pattern_.edit([&incoming](korvo::Pattern& p) {
        const uint64_t generation = p.generation + 1;
        const int32_t presses = p.fillPresses;
        p = incoming;
        p.started = false;
        p.generation = generation;
        p.fillPresses = presses;
    });
}

namespace {

bool patternIndex(int index) { return index >= 0 && index < korvo::kPatterns; }

} // namespace

// With the song off, the choice is also a request to play; the counter makes choosing the same
// index twice two requests. With the song on, only the selection moves.
bool KorvoProcessor::selectPattern(int index) {
    if (!patternIndex(index))
        return false;
    pattern_.editBank([index](korvo::PatternBank& bank) {
        bank.selected = index;
        if (!bank.settings.song.on) {
            bank.settings.requested = index;
            ++bank.settings.requests;
        }
    });
    return true;
}

// Only the lanes return to their defaults; the pattern keeps its name.
bool KorvoProcessor::clearPattern(int index) { return putPattern(index, korvo::PatternLanes{}); }

bool KorvoProcessor::putPattern(int index, const korvo::PatternLanes& lanes) {
    if (!patternIndex(index))
        return false;
    pattern_.editBank([&](korvo::PatternBank& bank) { bank.patterns[static_cast<size_t>(index)] = lanes; });
    return true;
}

bool KorvoProcessor::renamePattern(int index, const juce::String& name) {
    if (!patternIndex(index) || !isPatternName(name))
        return false;
    pattern_.editBank([&](korvo::PatternBank& bank) { bank.names[static_cast<size_t>(index)] = name.toStdString(); });
    return true;
}

void KorvoProcessor::setPatternChangeAtOnce(bool atOnce) {
    pattern_.editBank([atOnce](korvo::PatternBank& bank) { bank.settings.atOnce = atOnce; });
}

void KorvoProcessor::setSelectOctave(int octave) {
    pattern_.editBank([octave](korvo::PatternBank& bank) { bank.settings.selectOctave = octave; });
}

void KorvoProcessor::setSong(const korvo::Song& song) {
    pattern_.editBank([&song](korvo::PatternBank& bank) { bank.settings.song = song; });
}

void KorvoProcessor::setBank(const korvo::PatternBank& incoming) {
    pattern_.editBank([&incoming](korvo::PatternBank& bank) {
        // Counted on from the stored value, since the incoming bank's own count could equal it and
        // hide the change.
        const uint32_t requests = bank.settings.requests + 1;
        bank = incoming;
        // What was selected plays from the start, whatever played before.
        bank.settings.requested = bank.selected;
        bank.settings.requests = requests;
    });
}

} // namespace halden
