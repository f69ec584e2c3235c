#include "MidiPatternFile.h"

#include "ProductIdentity.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace halden {

namespace {

constexpr int kTicksPerQuarter = 96;
constexpr int kTicksPerBar = 4 * kTicksPerQuarter;
constexpr int kMaxBars = 16;
constexpr int kDrumChannel = 10;
constexpr int kNoteTicks = 6;
// Guards the loop length and step times against rounding in step beats such as 1/3.
constexpr double kTickTolerance = 0.000000001;

// Accented steps are written this much louder.
constexpr int kAccentBoost = 17;
constexpr int kLoudestPlain = 110;

constexpr int kStepOff = 0;
constexpr int kStepAccented = 2;

// A tempo event holds three bytes of microseconds per quarter note, so about
// 3.58 BPM is the slowest tempo a file can state.
constexpr double kSlowestTempoValue = 0xFFFFFF;

int roundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

bool hasUsableRate(const LaneSnapshot& lane) { return std::isfinite(lane.stepBeats) && lane.stepBeats > 0.0; }

int tempoMicroseconds(double tempo) {
    const double value = tempo >= 1.0 ? 60000000.0 / std::min(tempo, 1000.0) : 60000000.0;
    return roundHalfAway(std::min(value, kSlowestTempoValue));
}

// Bars of the loop: the longest span of a lane with a step on within its length.
int loopBars(const PatternSnapshot& snapshot) {
    double longest = 0.0;
    for (const auto& lane : snapshot.lanes) {
        const auto used = static_cast<std::ptrdiff_t>(std::clamp(lane.length, 0, korvo::kMaxSteps));
        const bool anyOn =
            std::any_of(lane.steps.begin(), lane.steps.begin() + used, [](uint8_t step) { return step != kStepOff; });
        if (anyOn && hasUsableRate(lane))
            longest = std::max(longest, lane.length * lane.stepBeats);
    }
    const double bars = std::ceil(longest / 4.0 - kTickTolerance);
    return static_cast<int>(std::clamp(bars, 1.0, static_cast<double>(kMaxBars)));
}

int exportedVelocity(const LaneSnapshot& lane, std::size_t slot) {
    int velocity = lane.velocities[slot];
    if (lane.steps[slot] == kStepAccented)
        velocity = velocity < kLoudestPlain ? velocity + kAccentBoost : 127;
    return std::clamp(velocity, 1, 127);
}

void addLaneNotes(juce::MidiMessageSequence& track, const LaneSnapshot& lane, int note, double swing, int loopEnd) {
    const double stepTicks = lane.stepBeats * kTicksPerQuarter;
    const double swingTicks = lane.swung ? (2.0 * swing - 1.0) * stepTicks : 0.0;
    const int period = lane.length < 1 ? 1 : std::min(lane.length, korvo::kMaxSteps);
    for (int k = 0; k * stepTicks < loopEnd - kTickTolerance; ++k) {
        const auto slot = static_cast<std::size_t>(k % period);
        if (lane.steps[slot] == kStepOff)
            continue;
        // Swing delays the second step of every pair.
        const int tick = roundHalfAway(k * stepTicks + (k % 2 == 1 ? swingTicks : 0.0));
        if (tick >= loopEnd)
            continue;
        const auto velocity = static_cast<juce::uint8>(exportedVelocity(lane, slot));
        track.addEvent(juce::MidiMessage::noteOn(kDrumChannel, note, velocity).withTimeStamp(tick));
        track.addEvent(
            juce::MidiMessage::noteOff(kDrumChannel, note).withTimeStamp(std::min(tick + kNoteTicks, loopEnd)));
    }
}

} // namespace

NoteForVoice selectedNoteRule(const EditorHost& host) {
    const bool gm = host.isGmNoteMap();
    return [&host, gm](int voice) { return host.voiceToNote(voice, gm); };
}

juce::MemoryBlock writePatternMidi(const PatternSnapshot& snapshot, const NoteForVoice& noteFor) {
    const int loopEnd = loopBars(snapshot) * kTicksPerBar;
    // Swing outside its range would move steps before their neighbours or before the start.
    const double swing = std::isfinite(snapshot.swing) ? std::clamp(snapshot.swing, 0.5, 0.75) : 0.5;

    juce::MidiMessageSequence tempoTrack;
    tempoTrack.addEvent(juce::MidiMessage::textMetaEvent(3, kProductName));
    tempoTrack.addEvent(juce::MidiMessage::tempoMetaEvent(tempoMicroseconds(snapshot.tempo)));
    tempoTrack.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4));
    tempoTrack.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(loopEnd));

    juce::MidiMessageSequence drumTrack;
    drumTrack.addEvent(juce::MidiMessage::textMetaEvent(3, juce::String(kProductName) + " drums"));
    for (int voice = 0; voice < korvo::kLanes; ++voice) {
        const auto& lane = snapshot.lanes[static_cast<std::size_t>(voice)];
        const int note = noteFor(voice);
        if (note < 0 || note > 127 || !hasUsableRate(lane))
            continue;
        addLaneNotes(drumTrack, lane, note, swing, loopEnd);
    }
    drumTrack.updateMatchedPairs();
    drumTrack.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(loopEnd));

    juce::MidiFile file;
    file.setTicksPerQuarterNote(kTicksPerQuarter);
    file.addTrack(tempoTrack);
    file.addTrack(drumTrack);
    juce::MemoryOutputStream out;
    file.writeTo(out, 1);
    return out.getMemoryBlock();
}

} // namespace halden
