#include "MidiPatternFile.h"

#include "FileReply.h"
#include "ProductIdentity.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace halden {

namespace {

constexpr int kTicksPerQuarter = 96;
constexpr int kTicksPerBar = 4 * kTicksPerQuarter;
constexpr int kMaxBars = 16;
constexpr int kDrumChannel = 10;
constexpr int kNoteTicks = 6;
// Guards the loop length and step times against rounding in step beats such as 1/3.
constexpr double kTickTolerance = 0.000000001;

// The order of these three values matters: the import keeps the stronger hit of a slot with
// std::max and writes each value as one digit.
constexpr int kStepOff = 0;
constexpr int kStepOn = 1;
constexpr int kStepAccented = 2;

// A tempo event holds three bytes of microseconds per quarter note, so about
// 3.58 BPM is the slowest tempo a file can state.
constexpr double kSlowestTempoValue = 0xFFFFFF;

int roundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

// Lanes that fail this add neither length nor notes; a step of zero beats would never carry
// addLaneNotes towards the loop's end.
bool hasUsableRate(const korvo::LaneSnapshot& lane) { return std::isfinite(lane.stepBeats) && lane.stepBeats > 0.0; }

int tempoMicroseconds(double tempo) {
    // 120 BPM gives 500000. Tempos below 1, and NaN, start from 60000000 and are then capped to
    // the largest three-byte value, 16777215.
    const double value = tempo >= 1.0 ? 60000000.0 / std::min(tempo, 1000.0) : 60000000.0;
    return roundHalfAway(std::min(value, kSlowestTempoValue));
}

// Bars of the loop: the longest span of a lane with a step on within its length.
int loopBars(const korvo::PatternSnapshot& snapshot) {
    double longest = 0.0;
    for (const auto& lane : snapshot.lanes) {
        const auto used = static_cast<std::ptrdiff_t>(std::clamp(lane.length, 0, korvo::kMaxSteps));
        const bool anyOn =
            std::any_of(lane.steps.begin(), lane.steps.begin() + used, [](uint8_t step) { return step != kStepOff; });
        if (anyOn && hasUsableRate(lane))
            longest = std::max(longest, lane.length * lane.stepBeats);
    }
    // 20 steps of 0.25 beats span 5 beats, so 1.25 bars round up to 2. The tolerance keeps a span
    // a hair over a whole bar from adding an empty one. With no step on, the result is 1.
    const double bars = std::ceil(longest / 4.0 - kTickTolerance);
    return static_cast<int>(std::clamp(bars, 1.0, static_cast<double>(kMaxBars)));
}

int exportedVelocity(const korvo::LaneSnapshot& lane, std::size_t slot) {
    int velocity = lane.velocities[slot];
    if (lane.steps[slot] == kStepAccented)
        velocity = korvo::accentedVelocity(velocity);
    // A velocity of 0 must not get through, since a MIDI note-on with velocity 0 means note-off.
    return std::clamp(velocity, 1, 127);
}

// A note of one lane within the loop.
struct LaneHit {
    int tick;
    int velocity;
};

// The hits of one lane as the sequencer plays them from the start with no
// fill: the chance and the loop conditions count the lane's loops from 0, a
// step's move comes after swing, and its repeats divide its swung span. Hits
// that reach the loop end are left out; the rest are in time order.
std::vector<LaneHit> laneHits(const korvo::LaneSnapshot& lane, int voice, uint32_t seed, double swing, int loopEnd,
                              int64_t firstLoop = 0) {
    const double stepTicks = lane.stepBeats * kTicksPerQuarter;
    const double u = lane.swung ? 2.0 * swing - 1.0 : 0.0;
    const double swingTicks = u * stepTicks;
    const int period = lane.length < 1 ? 1 : std::min(lane.length, korvo::kMaxSteps);
    // A step that moves early starts up to half a step before its place, so
    // the steps up to half a step past the end may still sound within it.
    const double earliest = korvo::kMaxTiming / 100.0 * stepTicks;
    std::vector<LaneHit> hits;
    for (int k = 0; k * stepTicks - earliest < loopEnd - kTickTolerance; ++k) {
        const int slot = k % period;
        const auto s = static_cast<std::size_t>(slot);
        if (lane.steps[s] == kStepOff)
            continue;
        const auto& detail = lane.details[s];
        const int loop = k / period;
        if (!korvo::conditionHolds(detail.condition, loop, firstLoop, false) ||
            !korvo::chancePlays(seed, voice, slot, loop, detail.chance))
            continue;
        // Swing delays the second step of every pair and shortens its span.
        const double start =
            k * stepTicks + (k % 2 == 1 ? swingTicks : 0.0) + korvo::timingShift(detail, slot, period) * stepTicks;
        const double span = stepTicks * (k % 2 == 0 ? 1.0 + u : 1.0 - u);
        const int repeats = std::clamp<int>(detail.repeats, 1, korvo::kMaxRepeats);
        for (int r = 0; r < repeats; ++r) {
            const int tick = roundHalfAway(start + span * r / repeats);
            if (tick >= loopEnd)
                continue;
            // Only the first hit keeps the accent.
            const int velocity =
                r == 0 ? exportedVelocity(lane, s) : korvo::repeatVelocity(lane.velocities[s], lane.repeatFade, r);
            hits.push_back({tick, velocity});
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const LaneHit& a, const LaneHit& b) { return a.tick < b.tick; });
    // One note a tick: of hits that meet on one, the loudest.
    std::vector<LaneHit> kept;
    for (const auto& hit : hits) {
        if (kept.empty() || kept.back().tick != hit.tick)
            kept.push_back(hit);
        else
            kept.back().velocity = std::max(kept.back().velocity, hit.velocity);
    }
    return kept;
}

// Each note lasts kNoteTicks, or up to the lane's next note, which ends it
// as the processor's MIDI output does, and never past the loop end; all of
// them start offset ticks later.
void addLaneNotes(juce::MidiMessageSequence& track, const std::vector<LaneHit>& hits, int note, int loopEnd,
                  int offset = 0) {
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const int tick = hits[i].tick;
        int end = std::min(tick + kNoteTicks, loopEnd);
        if (i + 1 < hits.size())
            end = std::min(end, hits[i + 1].tick);
        const auto velocity = static_cast<juce::uint8>(hits[i].velocity);
        track.addEvent(juce::MidiMessage::noteOn(kDrumChannel, note, velocity).withTimeStamp(offset + tick));
        track.addEvent(juce::MidiMessage::noteOff(kDrumChannel, note).withTimeStamp(offset + end));
    }
}

// A note-on of the imported file.
struct FileNote {
    double tick;
    int note;
    int velocity;
};

} // namespace

// The map choice is read once here, so a later switch in the host does not change a rule already
// handed out.
NoteForVoice selectedNoteRule(const EditorHost& host) {
    const bool gm = host.isGmNoteMap();
    return [&host, gm](int voice) { return host.voiceToNote(voice, gm); };
}

namespace {

// Swing outside its range would move steps before their neighbours or before the start.
double usableSwing(double swing) { return std::isfinite(swing) ? std::clamp(swing, 0.5, 0.75) : 0.5; }

// The file of a tempo track and the drum track, both ending at end.
juce::MemoryBlock midiFileOf(juce::MidiMessageSequence& drumTrack, double tempo, int end) {
    juce::MidiMessageSequence tempoTrack;
    tempoTrack.addEvent(juce::MidiMessage::textMetaEvent(3, kProductName));
    tempoTrack.addEvent(juce::MidiMessage::tempoMetaEvent(tempoMicroseconds(tempo)));
    tempoTrack.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4));
    tempoTrack.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(end));
    drumTrack.updateMatchedPairs();
    drumTrack.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(end));

    juce::MidiFile file;
    file.setTicksPerQuarterNote(kTicksPerQuarter);
    file.addTrack(tempoTrack);
    file.addTrack(drumTrack);
    juce::MemoryOutputStream out;
    file.writeTo(out, 1);
    return out.getMemoryBlock();
}

juce::MidiMessageSequence drumTrackNamed() {
    juce::MidiMessageSequence drumTrack;
    drumTrack.addEvent(juce::MidiMessage::textMetaEvent(3, juce::String(kProductName) + " drums"));
    return drumTrack;
}

// The notes of every lane of a pattern from offset for loopEnd ticks.
void addPatternNotes(juce::MidiMessageSequence& track, const korvo::PatternSnapshot& snapshot,
                     const NoteForVoice& noteFor, int loopEnd, int offset, int64_t firstLoop) {
    for (int voice = 0; voice < korvo::kLanes; ++voice) {
        const auto& lane = snapshot.lanes[static_cast<std::size_t>(voice)];
        const int note = noteFor(voice);
        if (note < 0 || note > 127 || !hasUsableRate(lane))
            continue;
        addLaneNotes(track, laneHits(lane, voice, snapshot.seed, usableSwing(snapshot.swing), loopEnd, firstLoop), note,
                     loopEnd, offset);
    }
}

} // namespace

juce::MemoryBlock writePatternMidi(const korvo::PatternSnapshot& snapshot, const NoteForVoice& noteFor) {
    const int loopEnd = loopBars(snapshot) * kTicksPerBar;
    auto drumTrack = drumTrackNamed();
    addPatternNotes(drumTrack, snapshot, noteFor, loopEnd, 0, 0);
    return midiFileOf(drumTrack, snapshot.tempo, loopEnd);
}

juce::MemoryBlock writeSongMidi(const std::vector<korvo::SongPart>& parts, const NoteForVoice& noteFor) {
    if (parts.empty())
        return {};
    auto drumTrack = drumTrackNamed();
    double beats = 0.0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& part = parts[i];
        const int start = roundHalfAway(beats * kTicksPerQuarter);
        beats += part.repeats * part.loopBeats;
        const int end = roundHalfAway(beats * kTicksPerQuarter);
        addPatternNotes(drumTrack, part.pattern, noteFor, end - start, start, i == 0 ? 0 : -1);
    }
    return midiFileOf(drumTrack, parts.front().pattern.tempo, roundHalfAway(beats * kTicksPerQuarter));
}

ExportedMidi exportedMidi(const EditorHost& host) {
    const auto song = host.songSnapshot();
    if (song.empty())
        return {writePatternMidi(host.patternSnapshot(), selectedNoteRule(host)), false};
    return {writeSongMidi(song, selectedNoteRule(host)), true};
}

juce::var readPatternMidi(const EditorHost& host, const juce::MemoryBlock& bytes) {
    const int capacity = host.patternSnapshot().capacity;
    const bool gmNow = host.isGmNoteMap();

    // A MIDI file header alone takes 14 bytes.
    juce::MidiFile file;
    juce::MemoryInputStream in(bytes, false);
    if (bytes.getSize() <= 13 || !file.readFrom(in, false))
        return fileReply("Not a MIDI file");
    // JUCE gives a negative value for files timed in SMPTE frames, which have no beats to place
    // steps on.
    const int ticksPerQuarter = file.getTimeFormat();
    if (ticksPerQuarter < 1)
        return fileReply("MIDI timing not in beats");

    std::vector<FileNote> notes;
    double endTick = 0.0;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* event : *file.getTrack(t)) {
            // A note-on with velocity 0 is a note-off, so isNoteOn(false) leaves it out. Channels
            // are not checked.
            const auto& message = event->message;
            if (message.isNoteOn(false))
                notes.push_back({message.getTimeStamp(), message.getNoteNumber(), message.getVelocity()});
            else if (message.isEndOfTrackMetaEvent())
                endTick = std::max(endTick, message.getTimeStamp());
        }

    std::optional<double> tempo;
    juce::MidiMessageSequence tempoEvents;
    file.findAllTempoEvents(tempoEvents);
    if (tempoEvents.getNumEvents() > 0) {
        const double quarterSeconds = tempoEvents.getEventPointer(0)->message.getTempoSecondsPerQuarterNote();
        if (quarterSeconds > 0.0)
            tempo = 60.0 / quarterSeconds;
    }

    const auto countUnder = [&](bool gm) {
        return std::count_if(notes.begin(), notes.end(),
                             [&](const FileNote& n) { return host.noteToVoice(n.note, gm) >= 0; });
    };
    const auto rackCount = countUnder(false);
    const auto gmCount = countUnder(true);
    const bool useGm = rackCount == gmCount ? gmNow : gmCount > rackCount;
    // The chosen count is never the smaller one, so zero here means that neither map knows a note
    // of the file.
    if ((useGm ? gmCount : rackCount) == 0)
        return fileReply(juce::String("No ") + kProductName + " notes in the file");

    // Notes go to the nearest sixteenth step; exact halves go to the earlier one.
    const double stepTicks = ticksPerQuarter / 4.0;
    // At 96 ticks per quarter a step is 24 ticks, so tick 12 gives step 0 and tick 13 gives step
    // 1.
    const auto stepOf = [stepTicks](double tick) { return std::ceil(tick / stepTicks - 0.5); };

    double lastStep = 0.0;
    for (const auto& n : notes)
        if (host.noteToVoice(n.note, useGm) >= 0)
            lastStep = std::max(lastStep, stepOf(n.tick));
    const double needBars = std::floor(lastStep / 16.0) + 1.0;
    // Half a step of slack still counts a bar that ends slightly early: with 24-tick steps, an end
    // at tick 372 gives 1 bar and at 371 none.
    const double endBars = std::floor((endTick + stepTicks / 2.0) / (16.0 * stepTicks));
    // Silence after the last note is kept, up to the whole bars that fit the capacity. A last step
    // of 20, an end no later and a capacity of 64 give 2 bars, or 32 steps.
    const double bars = std::min(std::max(endBars, needBars), static_cast<double>(capacity / 16));
    const int length = std::clamp(static_cast<int>(bars) * 16, 0, std::min(capacity, korvo::kMaxSteps));

    std::array<std::array<int, korvo::kMaxSteps>, korvo::kLanes> steps{};
    std::array<std::array<int, korvo::kMaxSteps>, korvo::kLanes> velocities{};
    for (auto& row : velocities)
        row.fill(korvo::kDefaultVelocity);

    // Of several notes on one slot the strongest stays: an accent beats a
    // plain hit, and among equals the higher velocity wins.
    for (const auto& n : notes) {
        const int voice = host.noteToVoice(n.note, useGm);
        if (voice < 0 || voice >= korvo::kLanes)
            continue;
        const double step = stepOf(n.tick);
        if (step < 0.0 || step >= length)
            continue;
        const auto v = static_cast<std::size_t>(voice);
        const auto s = static_cast<std::size_t>(step);
        const int current = steps[v][s];
        // Accents are written as the processor plays them; a velocity above
        // the loudest plain one reads back as an accent.
        const bool accent = n.velocity > korvo::kLoudestPlainVelocity;
        if (!accent && current == kStepAccented)
            continue;
        const int wanted = accent ? n.velocity - korvo::kAccentBoost : n.velocity;
        // An empty slot already holds the default velocity, so the kStepOff test is what lets a
        // softer note in. An accent also replaces a plain hit's velocity when its own, less the
        // boost, is lower.
        if (current == kStepOff || (accent && current == kStepOn) || velocities[v][s] < wanted)
            velocities[v][s] = std::clamp(wanted, 1, 127);
        steps[v][s] = std::max(current, accent ? kStepAccented : kStepOn);
    }

    juce::Array<juce::var> laneTexts;
    juce::Array<juce::var> velocityTexts;
    for (std::size_t v = 0; v < korvo::kLanes; ++v) {
        juce::String laneText;
        juce::String velocityText;
        laneText.preallocateBytes(korvo::kMaxSteps);
        velocityText.preallocateBytes(2 * korvo::kMaxSteps);
        // Rows run to kMaxSteps whatever the length, with one digit per step and two hex digits
        // per velocity, so 100 becomes 64.
        for (std::size_t s = 0; s < korvo::kMaxSteps; ++s) {
            laneText << steps[v][s];
            velocityText << juce::String::toHexString(velocities[v][s]).paddedLeft('0', 2);
        }
        laneTexts.add(laneText);
        velocityTexts.add(velocityText);
    }

    auto* seq = new juce::DynamicObject();
    seq->setProperty("lanes", laneTexts);
    seq->setProperty("vels", velocityTexts);
    seq->setProperty("length", length);
    if (tempo && !host.hostTempo())
        seq->setProperty("bpm", *tempo);
    auto reply = fileReply("Imported");
    reply.getDynamicObject()->setProperty("seq", juce::var(seq));
    return reply;
}

} // namespace halden
