// The MIDI export and the loop render hold the notes the sequencer plays
// from its start: chance and loop conditions decided loop by loop, moved
// steps and repeats, compared with the real processor playing the same bars.
#include "LoopRenderTestSupport.h"
#include "MidiFileTestSupport.h"
#include "SequencerTestSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <vector>

namespace halden {
namespace played_notes {
namespace {

using test::NoteOn;

constexpr int kTicksPerBar = 384;

int rackNote(int voice) { return 36 + voice; }

juce::MemoryBlock exportOf(const korvo::Pattern& pattern) {
    return writePatternMidi(korvo::makePatternSnapshot(pattern, 120.0), rackNote);
}

int loopEndOf(const juce::MidiFile& file) {
    const auto& track = *file.getTrack(1);
    return juce::roundToInt(track.getEventPointer(track.getNumEvents() - 1)->message.getTimeStamp());
}

void setSteps(korvo::Pattern& p, int voice, uint64_t steps, int length, int rate = 3) {
    p.lane[static_cast<size_t>(voice)] = steps;
    p.length[static_cast<size_t>(voice)] = length;
    p.rate[static_cast<size_t>(voice)] = rate;
}

korvo::StepDetail& detailOf(korvo::Pattern& p, int voice, int step) {
    return p.detail[static_cast<size_t>(voice)][static_cast<size_t>(step)];
}

// The note-ons of one note as tick, velocity and the tick of its paired note-off.
struct Note {
    int tick;
    int velocity;
    int end;
    bool operator==(const Note&) const = default;
};

void PrintTo(const Note& n, std::ostream* os) { *os << "{" << n.tick << ", " << n.velocity << ", " << n.end << "}"; }

std::vector<Note> notesOf(const juce::MidiFile& file, int note) {
    auto track = *file.getTrack(1);
    track.updateMatchedPairs();
    std::vector<Note> notes;
    for (const auto* event : track) {
        const auto& m = event->message;
        if (m.isNoteOff() && m.getNoteNumber() == note) {
            // Every note-off ends a note-on.
            bool paired = false;
            for (const auto* on : track)
                paired = paired || on->noteOffObject == event;
            EXPECT_TRUE(paired) << "a note-off alone at " << m.getTimeStamp();
        }
        if (!m.isNoteOn() || m.getNoteNumber() != note)
            continue;
        const int end =
            event->noteOffObject != nullptr ? juce::roundToInt(event->noteOffObject->message.getTimeStamp()) : -1;
        notes.push_back({juce::roundToInt(m.getTimeStamp()), m.getVelocity(), end});
    }
    return notes;
}

// The note-ons a processor sent before sample `end`, in ticks of a file at
// 120 BPM and 48 kHz (250 samples a tick).
std::vector<NoteOn> playedTicks(const std::vector<test::NoteEvent>& events, int64_t end) {
    std::vector<NoteOn> played;
    for (const auto& e : events)
        if (e.velocity > 0 && e.sample < end) {
            EXPECT_NE(e.sample % 250, 125) << "a note half way between two ticks at " << e.sample;
            played.push_back(
                {static_cast<int>(std::lround(static_cast<double>(e.sample) / 250.0)), e.note, e.velocity});
        }
    return played;
}

// The same notes, in whatever order each came.
void expectSameNotes(std::vector<NoteOn> exported, std::vector<NoteOn> played) {
    const auto byTime = [](const NoteOn& a, const NoteOn& b) {
        return std::tie(a.tick, a.note, a.velocity) < std::tie(b.tick, b.note, b.velocity);
    };
    std::sort(exported.begin(), exported.end(), byTime);
    std::sort(played.begin(), played.end(), byTime);
    EXPECT_EQ(exported, played);
}

// The loops (of a lane one beat long) in which the lane's note sounds.
std::vector<int> beatsWithNote(const juce::MidiFile& file, int note) {
    std::vector<int> beats;
    for (const auto& n : notesOf(file, note))
        if (beats.empty() || beats.back() != n.tick / 96)
            beats.push_back(n.tick / 96);
    return beats;
}

// A one-beat lane (four sixteenths, step 0 on) beside a lane two bars long:
// eight loops of the first in the file.
korvo::Pattern eightLoopsOfABeat(const korvo::StepDetail& detail) {
    korvo::Pattern p;
    setSteps(p, korvo::BD, 0b1, 4);
    detailOf(p, korvo::BD, 0) = detail;
    setSteps(p, korvo::CL, 0b1, 16, 1);
    return p;
}

TEST(MidiExportPlayed, LoopConditionsFromTheFirstLoopAndNoFill) {
    struct Case {
        const char* what;
        int condition;
        int chance;
        std::vector<int> loops;
    };
    const Case cases[] = {
        {"always", korvo::kConditionAlways, 100, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"only in fills: never, an export plays no fill", korvo::kConditionFill, 100, {}},
        {"only outside fills: always", korvo::kConditionNotFill, 100, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"first loop", korvo::kConditionFirst, 100, {0}},
        {"all but the first", korvo::kConditionNotFirst, 100, {1, 2, 3, 4, 5, 6, 7}},
        {"1:2", korvo::loopCondition(1, 2), 100, {0, 2, 4, 6}},
        {"2:3", korvo::loopCondition(2, 3), 100, {1, 4, 7}},
        {"8:8", korvo::loopCondition(8, 8), 100, {7}},
        {"chance 0", korvo::kConditionAlways, 0, {}},
        {"chance 0 outside fills", korvo::kConditionNotFill, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        korvo::StepDetail detail;
        detail.condition = static_cast<uint8_t>(c.condition);
        detail.chance = static_cast<uint8_t>(c.chance);
        const auto file = test::readMidi(exportOf(eightLoopsOfABeat(detail)));
        EXPECT_EQ(loopEndOf(file), 2 * kTicksPerBar);
        EXPECT_EQ(beatsWithNote(file, rackNote(korvo::BD)), c.loops);
        // The other lane plays on as before.
        EXPECT_EQ(notesOf(file, rackNote(korvo::CL)), (std::vector<Note>{{0, 110, 6}}));
    }
}

// A lane of four steps at 50 % over sixteen loops: the steps that play change
// from loop to loop, the file is the same each time it is written, and the
// seed decides it.
TEST(MidiExportPlayed, HalfChanceDiffersBetweenLoopsAndExportsTheSameFileTwice) {
    korvo::Pattern p;
    setSteps(p, korvo::BD, 0b1111, 4);
    for (int s = 0; s < 4; ++s)
        detailOf(p, korvo::BD, s).chance = 50;
    setSteps(p, korvo::CL, 0b1, 16, 0); // four bars
    p.seed = 0x2a17c0de;

    const auto bytes = exportOf(p);
    EXPECT_TRUE(exportOf(p) == bytes);
    const auto file = test::readMidi(bytes);
    ASSERT_EQ(loopEndOf(file), 4 * kTicksPerBar);

    // Each loop's steps as a mask.
    std::array<int, 16> played{};
    for (const auto& n : notesOf(file, rackNote(korvo::BD))) {
        ASSERT_EQ(n.tick % 24, 0) << n.tick;
        ASSERT_EQ(n.velocity, 110);
        played[static_cast<size_t>(n.tick / 96)] |= 1 << (n.tick % 96 / 24);
    }
    const std::set<int> patterns(played.begin(), played.end());
    EXPECT_GE(patterns.size(), 4u) << "the loops play too few different step sets";
    for (int s = 0; s < 4; ++s) {
        const auto loopsWith = std::count_if(played.begin(), played.end(), [s](int m) { return (m >> s) & 1; });
        EXPECT_GT(loopsWith, 0) << "step " << s << " never plays";
        EXPECT_LT(loopsWith, 16) << "step " << s << " always plays";
    }

    auto reseeded = p;
    reseeded.seed = 0x2a17c0df;
    EXPECT_FALSE(exportOf(reseeded) == bytes);
}

// Moves after swing with the loop's edge rules, repeats over the swung span
// with their fade and the accent on the first hit only, notes that end where
// the lane's next one starts, and a step past the end that moves early into it.
TEST(MidiExportPlayed, TimingAndRepeatsAsTicks) {
    struct Step {
        int step;
        int timing;
        int repeats;
        int velocity;
        bool accented;
    };
    struct Case {
        const char* what;
        int rate;
        int length;
        double swing;
        int fade;
        std::vector<Step> steps;
        std::vector<Note> notes;
    };
    const Case cases[] = {
        {"a quarter step later", 3, 16, 0.5, 100, {{1, 25, 1, 110, false}}, {{30, 110, 36}}},
        {"moved after swing", 3, 16, 0.75, 100, {{1, -50, 1, 110, false}}, {{24, 110, 30}}},
        {"the first step never earlier", 3, 16, 0.5, 100, {{0, -50, 1, 110, false}}, {{0, 110, 6}}},
        {"the last step never later", 3, 16, 0.5, 100, {{15, 50, 1, 110, false}}, {{360, 110, 366}}},
        {"repeats over the long swung span, fading, accent on the first",
         3,
         16,
         0.75,
         50,
         {{0, 0, 4, 100, true}},
         {{0, 117, 6}, {9, 50, 15}, {18, 25, 24}, {27, 13, 33}}},
        {"repeats over the short swung span end at the next",
         3,
         16,
         0.75,
         100,
         {{1, 0, 3, 90, false}},
         {{36, 90, 40}, {40, 90, 44}, {44, 90, 50}}},
        {"moved and repeated after swing", 1, 8, 0.6, 80, {{3, 25, 2, 100, false}}, {{166, 100, 172}, {185, 80, 191}}},
        {"triplets never swing",
         2,
         12,
         0.75,
         100,
         {{1, 0, 4, 100, false}},
         {{32, 100, 38}, {40, 100, 46}, {48, 100, 54}, {56, 100, 62}}},
        {"the last step's repeats end with the loop",
         3,
         16,
         0.5,
         100,
         {{15, 0, 4, 100, false}},
         {{360, 100, 366}, {366, 100, 372}, {372, 100, 378}, {378, 100, 384}}},
        {"a repeat on the next step's tick: the louder stays",
         3,
         16,
         0.5,
         100,
         {{0, 50, 2, 80, false}, {1, 0, 1, 110, false}},
         {{12, 80, 18}, {24, 110, 30}}},
        {"a step past the loop end moves early into it",
         3,
         12,
         0.5,
         100,
         {{4, -50, 1, 110, false}},
         {{84, 110, 90}, {372, 110, 378}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        korvo::Pattern p;
        p.swing = c.swing;
        p.repeatFade[korvo::CH] = static_cast<uint8_t>(c.fade);
        uint64_t steps = 0;
        for (const auto& s : c.steps) {
            steps |= uint64_t{1} << s.step;
            if (s.accented)
                p.accent[korvo::CH] |= uint64_t{1} << s.step;
            p.vel[korvo::CH][static_cast<size_t>(s.step)] = static_cast<uint8_t>(s.velocity);
            auto& d = detailOf(p, korvo::CH, s.step);
            d.timing = static_cast<int8_t>(s.timing);
            d.repeats = static_cast<uint8_t>(s.repeats);
        }
        setSteps(p, korvo::CH, steps, c.length, c.rate);
        const auto file = test::readMidi(exportOf(p));
        EXPECT_EQ(loopEndOf(file), kTicksPerBar);
        EXPECT_EQ(notesOf(file, rackNote(korvo::CH)), c.notes);
    }
}

// Every detail at once on ten lanes, swing 0.6, over four bars: the note-ons
// of the export are the notes the real processor sends as it plays the same
// bars from its start, at 48 kHz where a tick is 250 samples.
TEST(MidiExportPlayed, NotesAreThoseTheProcessorPlays) {
    korvo::Pattern p;
    p.swing = 0.6;
    p.seed = 0x7e57ab1e;
    auto detail = [&p](int voice, int step, int chance, int condition, int timing, int repeats) {
        auto& d = detailOf(p, voice, step);
        d.chance = static_cast<uint8_t>(chance);
        d.condition = static_cast<uint8_t>(condition);
        d.timing = static_cast<int8_t>(timing);
        d.repeats = static_cast<uint8_t>(repeats);
    };
    using korvo::kConditionAlways;

    // Chance on a bar-long lane and on a lane of six steps.
    setSteps(p, korvo::BD, 0x5111, 16);
    detail(korvo::BD, 8, 50, kConditionAlways, 0, 1);
    detail(korvo::BD, 14, 50, kConditionAlways, 20, 1);
    setSteps(p, korvo::SD, 0b11010, 6);
    detail(korvo::SD, 1, 50, kConditionAlways, 0, 1);
    detail(korvo::SD, 3, 100, korvo::kConditionNotFirst, 0, 1);
    detail(korvo::SD, 4, 50, korvo::loopCondition(1, 2), 0, 1);
    // Loop conditions, and steps for inside and outside fills.
    setSteps(p, korvo::RS, 0x4444, 16);
    detail(korvo::RS, 2, 100, korvo::kConditionFirst, 0, 1);
    detail(korvo::RS, 6, 100, korvo::kConditionFill, 0, 1);
    detail(korvo::RS, 10, 100, korvo::kConditionNotFill, 0, 1);
    detail(korvo::RS, 14, 100, korvo::loopCondition(3, 4), 0, 1);
    // Moves both ways on a twelve-step lane, whose step 4 after the end
    // moves early into the last bar, and the edge rules.
    setSteps(p, korvo::CH, 0xFFF, 12);
    detail(korvo::CH, 0, 100, kConditionAlways, -40, 1);
    detail(korvo::CH, 1, 100, kConditionAlways, 25, 1);
    detail(korvo::CH, 2, 100, kConditionAlways, -25, 1);
    detail(korvo::CH, 4, 100, kConditionAlways, -30, 1);
    detail(korvo::CH, 5, 50, kConditionAlways, -45, 1);
    detail(korvo::CH, 11, 100, kConditionAlways, 40, 1);
    // Repeats with a fade, accented, moved, at several rates.
    setSteps(p, korvo::LT, 0x0221, 16);
    p.accent[korvo::LT] = 0x0001;
    p.vel[korvo::LT].fill(100);
    p.repeatFade[korvo::LT] = 60;
    detail(korvo::LT, 0, 100, kConditionAlways, 0, 3);
    detail(korvo::LT, 5, 100, kConditionAlways, 10, 4);
    detail(korvo::LT, 9, 100, kConditionAlways, -20, 2);
    setSteps(p, korvo::MT, 0b01001000, 8, 1);
    p.repeatFade[korvo::MT] = 40;
    detail(korvo::MT, 3, 50, kConditionAlways, 0, 4);
    detail(korvo::MT, 6, 100, kConditionAlways, -15, 3);
    setSteps(p, korvo::HT, 0x21, 16, 0); // quarters: four bars
    p.repeatFade[korvo::HT] = 75;
    detail(korvo::HT, 0, 100, kConditionAlways, 0, 4);
    detail(korvo::HT, 5, 50, kConditionAlways, 30, 1);
    setSteps(p, korvo::CB, 0x00090011, 32, 5);
    detail(korvo::CB, 4, 100, kConditionAlways, 20, 2);
    detail(korvo::CB, 16, 100, kConditionAlways, -10, 2);
    detail(korvo::CB, 19, 50, korvo::loopCondition(2, 2), 0, 3);
    setSteps(p, korvo::CL, 0b100010, 12, 2);
    detail(korvo::CL, 1, 100, kConditionAlways, 15, 3);
    detail(korvo::CL, 5, 100, kConditionAlways, -35, 2);
    setSteps(p, korvo::MA, 0b1001, 5, 4);
    detail(korvo::MA, 3, 50, kConditionAlways, -10, 2);

    test::SequencerRig rig(48000.0, 512);
    rig.processor->setPattern(p);
    const auto file =
        test::readMidi(writePatternMidi(rig.processor->patternSnapshot(), selectedNoteRule(*rig.processor)));
    const int loopEnd = loopEndOf(file);
    ASSERT_EQ(loopEnd, 4 * kTicksPerBar);
    auto exported = test::noteOnsOf(*file.getTrack(1));

    rig.processor->play();
    const int64_t frames = loopFrames(4, 120.0, 48000.0);
    const auto played = playedTicks(rig.run(frames), frames);
    expectSameNotes(exported, played);

    // The pattern reaches what it means to: a hit moved off the grid, a
    // faded repeat and a step left out by its chance.
    const auto has = [&played](int tick, int note, int velocity) {
        return std::find(played.begin(), played.end(), NoteOn{tick, note, velocity}) != played.end();
    };
    EXPECT_TRUE(has(1529, rackNote(korvo::CH), 110)) << "step 4 after the twelve-step lane's end, moved early";
    EXPECT_TRUE(has(0, rackNote(korvo::LT), 117));
    EXPECT_TRUE(has(10, rackNote(korvo::LT), 60)) << "the second of three hits over 28.8 ticks";
    EXPECT_FALSE(has(6 * 24, rackNote(korvo::RS), 110)) << "a step for fills only";
}

// A song exports the notes its live playback plays: each entry's loops
// counted from the entry's start, "first" only in the song's first loop.
TEST(MidiExportPlayed, ASongsNotesAreThoseTheProcessorPlays) {
    test::SequencerRig rig(48000.0, 512);
    auto& processor = *rig.processor;
    auto lanes = [&](int voice, uint64_t steps, int length, int rate = 3) {
        processor.setLane({voice, static_cast<juce::int64>(steps & 0xFFFFFFFFu), static_cast<juce::int64>(steps >> 32),
                           length, rate});
    };
    auto detail = [&](int voice, int step, int chance, int condition, int repeats) {
        const juce::int64 low = step < 32 ? juce::int64{1} << step : 0;
        const juce::int64 high = step < 32 ? 0 : juce::int64{1} << (step - 32);
        ASSERT_TRUE(processor.setStepDetail({voice, 0, low, high, chance, condition, 0, repeats}));
    };
    processor.setSeed({static_cast<juce::int64>(0x5047)});
    lanes(korvo::BD, 0x1111, 16);
    detail(korvo::BD, 4, 50, korvo::kConditionAlways, 1);
    detail(korvo::BD, 8, 100, korvo::loopCondition(1, 2), 2);
    lanes(korvo::RS, 0x0001, 16);
    detail(korvo::RS, 0, 100, korvo::kConditionFirst, 1);
    lanes(korvo::CB, 0x0101, 16);
    detail(korvo::CB, 8, 100, korvo::kConditionNotFirst, 1);
    processor.selectPattern(1);
    processor.setSeed({static_cast<juce::int64>(0x77)});
    for (int v = 0; v < korvo::kLanes; ++v)
        lanes(v, 0, 12);
    lanes(korvo::SD, 0b11010, 6);
    detail(korvo::SD, 1, 50, korvo::kConditionAlways, 3);
    lanes(korvo::CH, 0x555, 12);
    detail(korvo::CH, 2, 100, korvo::loopCondition(2, 2), 1);
    processor.selectPattern(0);
    korvo::Song song;
    song.on = true;
    song.loop = false;
    song.count = 3;
    song.entries[0] = {0, 3};
    song.entries[1] = {1, 2};
    song.entries[2] = {0, 1};
    processor.setSong(song);

    const auto midi = exportedMidi(processor);
    ASSERT_TRUE(midi.song);
    const auto file = test::readMidi(midi.bytes);
    EXPECT_EQ(loopEndOf(file), 22 * 96) << "three loops of four beats, two of three, one of four";
    auto exported = test::noteOnsOf(*file.getTrack(1));

    processor.play();
    const auto played = playedTicks(rig.run(22 * 24000 + 4000), 22 * 24000 + 4000);
    expectSameNotes(exported, played);
    const auto count = [&played](int note) {
        return std::count_if(played.begin(), played.end(), [note](const NoteOn& n) { return n.note == note; });
    };
    EXPECT_EQ(count(selectedNoteRule(processor)(korvo::RS)), 1) << "first: the song's first loop only";
    EXPECT_EQ(count(selectedNoteRule(processor)(korvo::CB)), 7) << "not first: all but one";

    // Outside song mode the pattern is exported.
    song.on = false;
    processor.setSong(song);
    EXPECT_FALSE(exportedMidi(processor).song);
}

// The loop render's clone plays the chance of a 50 % lane as the live
// processor does from its start: twice the same samples, and the live
// processor's own output over the same bars folded as the render folds it.
TEST(LoopRenderPlayed, HalfChanceLaneRendersAsTheLiveProcessorPlaysIt) {
    constexpr double kRate = 44100.0;
    constexpr int kBars = 2;
    auto patternWithChance = [](int chance) {
        korvo::Pattern p;
        setSteps(p, korvo::BD, 0b0101, 4);
        setSteps(p, korvo::SD, 0x1010, 16);
        setSteps(p, korvo::CH, 0x5555, 16);
        for (int s = 0; s < 4; ++s)
            detailOf(p, korvo::BD, s).chance = static_cast<uint8_t>(chance);
        detailOf(p, korvo::CH, 6).chance = static_cast<uint8_t>(chance);
        p.seed = 0x51de5eed;
        return p;
    };
    auto render = [&](korvo::Pattern pattern) {
        auto live = test::makeStandalone();
        live->setRateAndBufferSizeDetails(kRate, 512);
        live->setPattern(pattern);
        auto job = makeLoopRenderJob(*live, kBars);
        EXPECT_TRUE(job.has_value());
        auto loop = job ? renderLoopAudio(*job) : std::nullopt;
        EXPECT_TRUE(loop.has_value());
        return loop.value_or(juce::AudioBuffer<float>());
    };
    const auto bitsApart = [](const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
        EXPECT_EQ(a.getNumSamples(), b.getNumSamples());
        int apart = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < std::min(a.getNumSamples(), b.getNumSamples()); ++i)
                apart += std::bit_cast<uint32_t>(a.getSample(c, i)) != std::bit_cast<uint32_t>(b.getSample(c, i));
        return apart;
    };

    const auto pattern = patternWithChance(50);
    const auto first = render(pattern);
    const auto second = render(pattern);
    const auto frames = static_cast<int>(loopFrames(kBars, 120.0, kRate));
    ASSERT_EQ(first.getNumSamples(), frames);
    EXPECT_EQ(bitsApart(first, second), 0);
    EXPECT_GT(first.getMagnitude(0, frames), 0.1f);

    // The chance leaves hits out: every step played is another loop.
    const auto everyStep = render(patternWithChance(100));
    EXPECT_GT(bitsApart(first, everyStep), frames / 10);

    // The live processor from its start: the loop's bars with the sequencer
    // running, then its tails until half a second below the silent peak,
    // every frame past the latency added at its place modulo the loop.
    auto live = test::makeStandalone();
    live->setPattern(pattern);
    live->setPlayConfigDetails(0, 2, kRate, kLoopBlockSize);
    live->prepareToPlay(kRate, kLoopBlockSize);
    const int latency = live->getLatencySamples();
    live->play();
    juce::AudioBuffer<float> folded(2, frames);
    juce::AudioBuffer<float> block(2, kLoopBlockSize);
    juce::MidiBuffer midi;
    int64_t done = 0;
    int64_t quiet = 0;
    bool stopped = false;
    for (;;) {
        const int64_t until = done < frames ? frames : done < frames + latency ? frames + latency : done + 512;
        if (done >= frames && !stopped) {
            live->stop();
            stopped = true;
        }
        const auto count = static_cast<int>(std::min<int64_t>(kLoopBlockSize, until - done));
        block.setSize(2, count, false, false, true);
        block.clear();
        midi.clear();
        live->processBlock(block, midi);
        for (int i = 0; i < count; ++i) {
            const int64_t at = done + i - latency;
            if (at < 0)
                continue;
            for (int c = 0; c < 2; ++c) {
                const float sample = block.getSample(c, i);
                auto* into = folded.getWritePointer(c, static_cast<int>(at % frames));
                *into = at < frames ? 0.0f + sample : *into + sample;
            }
        }
        const bool tail = done >= frames + latency;
        done += count;
        if (tail) {
            const float peak = std::max(block.getMagnitude(0, 0, count), block.getMagnitude(1, 0, count));
            quiet = peak < kLoopSilentPeak ? quiet + count : 0;
            if (static_cast<double>(quiet) >= kLoopQuietSeconds * kRate ||
                static_cast<double>(done - frames - latency) >= kLoopLongestTailSeconds * kRate)
                break;
        }
    }
    EXPECT_EQ(bitsApart(first, folded), 0);
}

} // namespace
} // namespace played_notes
} // namespace halden
