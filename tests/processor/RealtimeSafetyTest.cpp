#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace halden {
namespace {

using namespace test;

// Where a measured allocation is put, so that the compiler cannot leave an
// unused one out.
void* volatile kept = nullptr;

TEST(RealtimeSafety, CounterSeesAllocationsAndLocks) {
    if (!countsAllocations())
        GTEST_SKIP() << "a sanitizer's allocator stands in for the C library's here";
    std::mutex m;
    AllocationScope scope;
    std::vector<int> grown;
    grown.resize(100);
    // A volatile read keeps the vector's contents in use, so the allocation behind resize cannot
    // be dropped as dead code.
    volatile int sink = grown[7];
    (void)sink;
    { std::lock_guard<std::mutex> guard(m); }
    // Lower bounds, not exact counts: how often a vector allocates while growing is up to the
    // standard library.
    EXPECT_GE(scope.allocations(), 1);
    EXPECT_GE(scope.locks(), 1);
}

// Each allocation function the framework or the C library may use is seen
// once, and so is the release of what it gave.
TEST(RealtimeSafety, CounterSeesEachAllocationFunctionAndTheRelease) {
    if (!countsAllocations())
        GTEST_SKIP() << "a sanitizer's allocator stands in for the C library's here";
    struct Case {
        const char* what;
        bool resizes; // takes a block made before the measurement
        void* (*allocate)(void* existing);
    };
    // The lambdas capture nothing and so convert to plain function pointers; calling one adds no
    // allocation of its own to the count.
    const Case cases[] = {
        {"malloc", false, [](void*) { return std::malloc(24); }},
        {"calloc", false, [](void*) { return std::calloc(3, 8); }},
        {"realloc growing a block", true, [](void* existing) { return std::realloc(existing, 4096); }},
        {"realloc of nothing", false, [](void*) { return std::realloc(nullptr, 40); }},
        {"posix_memalign", false,
         [](void*) {
             // posix_memalign reports failure through its return value, so a failure is turned
             // into null for the check shared by all rows.
             void* block = nullptr;
             return posix_memalign(&block, 64, 100) == 0 ? block : nullptr;
         }},
        {"aligned_alloc", false, [](void*) { return std::aligned_alloc(64, 128); }},
        {"memalign", false, [](void*) { return memalign(32, 48); }},
        {"valloc", false, [](void*) { return valloc(10); }},
    };
    for (const auto& c : cases) {
        // Allocated before the scope opens, so that the realloc row counts the resize alone and
        // not the block it starts from.
        void* existing = c.resizes ? std::malloc(16) : nullptr;
        long allocations = 0;
        void* block = nullptr;
        {
            AllocationScope scope;
            block = c.allocate(existing);
            kept = block;
            // Copied out while the scope is alive, and before the assertions below, which may
            // allocate themselves.
            allocations = scope.allocations();
        }
        ASSERT_NE(block, nullptr) << c.what;
        EXPECT_EQ(allocations, 1) << c.what;

        long releases = 0;
        {
            AllocationScope scope;
            std::free(block);
            releases = scope.releases();
        }
        EXPECT_EQ(releases, 1) << c.what;
    }
}

// Every kind of work a block can get, at a converting device rate, with
// steps that have every kind of detail (chance, conditions, moves, repeats),
// MIDI clock sent and, later, followed,
// separate voice outputs switched on and off between blocks and MIDI output
// on, so that the note scheduler writes into the host's MIDI buffer.
TEST(RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks) {
    if (!countsAllocations())
        GTEST_SKIP() << "a sanitizer's allocator stands in for the C library's here";
    auto p = makeProcessor(juce::AudioProcessor::wrapperType_VST3, true);
    p->setMidiOutput(true);
    p->enableAllBuses();
    p->setSeparateOutputs(true);
    p->setSendMidiClock(true);
    p->prepareToPlay(48000.0, 512);
    for (int v = 0; v < korvo::kLanes; ++v)
        p->setLane({v, 0x5555 << (v % 2), 0, 12 + v % 5, v % 6, 0x1111, 0});
    p->setSwing(0.6);
    p->setFillEvery(2);
    // Every step and fill step with a chance, a condition, a move and repeats.
    auto pattern = p->copyPattern();
    const int conditions[] = {korvo::kConditionAlways,   korvo::kConditionFill,     korvo::kConditionNotFill,
                              korvo::kConditionFirst,    korvo::kConditionNotFirst, korvo::loopCondition(1, 2),
                              korvo::loopCondition(3, 4)};
    const auto detailOf = [&](size_t s) {
        return korvo::StepDetail{static_cast<uint8_t>(40 + s * 7 % 61), static_cast<uint8_t>(conditions[s % 7]),
                                 static_cast<int8_t>(static_cast<int>(s * 13 % 101) - 50),
                                 static_cast<uint8_t>(1 + s % 4)};
    };
    for (size_t v = 0; v < static_cast<size_t>(korvo::kLanes); ++v) {
        for (size_t s = 0; s < static_cast<size_t>(korvo::kMaxSteps); ++s)
            pattern.detail[v][s] = detailOf(s + v);
        for (size_t s = 0; s < static_cast<size_t>(korvo::kFillSteps); ++s)
            pattern.filldetail[v][s] = detailOf(s + 2 * v);
        pattern.fill[v] = 0x5555;
        pattern.repeatFade[v] = static_cast<uint8_t>(25 + 5 * v);
    }
    pattern.seed = 0x5eed;
    p->setPattern(pattern);
    // Learned controls of every input and kind of target.
    korvo::MidiLearnMap map;
    const std::tuple<const char*, korvo::LearnInput, int> learned[] = {
        {"bd_tune", korvo::LearnInput::controller, 74},
        {"sd_decay", korvo::LearnInput::controller14, 7},
        {"bd_decay", korvo::LearnInput::relativeTwos, 16},
        {"rev_level", korvo::LearnInput::relativeOffset, 17},
        {"mute_lt", korvo::LearnInput::controller, 102},
        {"fill_every", korvo::LearnInput::note, 70},
        {"play", korvo::LearnInput::note, 71},
        {"tap", korvo::LearnInput::note, 72},
        {"pad_cy", korvo::LearnInput::note, 73},
        {"solo_sd", korvo::LearnInput::note, 74},
        {"kit_next", korvo::LearnInput::controller, 103},
        {"fill", korvo::LearnInput::controller, 104},
    };
    for (const auto& [target, input, number] : learned)
        map.learn({0, input, static_cast<uint8_t>(number), *korvo::parseLearnTarget(target)});
    p->learnedControls().setMap(map);
    // Short patterns beside the long one, so that loops end and patterns
    // change within the run: by request, by MIDI note, at once, and in a song
    // that follows the clock's position in its second half.
    for (int n = 1; n < 4; ++n) {
        korvo::PatternLanes lanes = pattern.lanes();
        for (size_t v = 0; v < static_cast<size_t>(korvo::kLanes); ++v) {
            lanes.length[v] = n;
            lanes.rate[v] = 5;
        }
        p->putPattern(n, lanes);
    }
    korvo::Song song;
    song.count = 3;
    song.entries[0] = {1, 2};
    song.entries[1] = {0, 1};
    song.entries[2] = {3, 1};
    p->setSong(song);
    p->setSelectOctave(5);
    p->play();
    juce::AudioBuffer<float> buffer(p->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.ensureSize(2048); // as the VST3 wrapper prepares its buffer
    const char* ids[] = {"bd_level", "sd_tune", "dly_time", "hh_choke", "comp", "rev_level", "volume"};

    long allocations = 0, releases = 0, locks = 0;
    bool notesSent = false, songPlayed = false;
    uint32_t playedPatterns = 0;
    for (int block = 0; block < 64; ++block) {
        // Message-thread work between blocks.
        auto* parameter = p->state().getParameter(ids[block % 7]);
        parameter->setValueNotifyingHost(static_cast<float>(block % 11) / 10.0f);
        setPlain(*p, "mute_sd", block % 8 == 3 ? 1.0f : 0.0f);
        p->audition(block % korvo::kNumVoices);
        p->audition((block * 7) % korvo::kNumVoices);
        if (block % 16 == 9)
            p->setSeparateOutputs(!p->separateOutputs());
        if (block % 5 == 2)
            p->pressFill();
        setPlain(*p, "fill", block % 6 == 1 ? 1.0f : 0.0f);
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(10, 38, 0.8f), 100);
        midi.addEvent(juce::MidiMessage::noteOff(10, 38), 300);
        if (block == 40)
            midi.addEvent(juce::MidiMessage::allSoundOff(1), 400);
        // From the middle on, the sequencer follows a MIDI clock that comes in.
        if (block == 32)
            p->setFollowMidiClock(true);
        if (block == 33)
            midi.addEvent(juce::MidiMessage::midiStart(), 5);
        midi.addEvent(juce::MidiMessage::midiClock(), 10);
        midi.addEvent(juce::MidiMessage::midiClock(), 260);
        // The learned controls move, with what they leave for the message
        // thread taken between blocks, a new map now and then, and a
        // target armed and caught.
        for (const int number : {74, 7, 39, 16, 17, 102, 103, 104})
            midi.addEvent(juce::MidiMessage::controllerEvent(1, number, (block * 37 + number) % 128), 20 + number);
        midi.addEvent(juce::MidiMessage::noteOn(1, 70 + block % 5, 0.5f), 450);
        p->applyLearnedControls();
        if (block % 10 == 5)
            p->learnedControls().setMap(map);
        if (block % 10 == 7)
            p->learnedControls().arm("hc_tune");
        if (block % 6 == 1)
            p->selectPattern(block % 4);
        if (block % 7 == 3)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60 + block % 4, 0.5f), 200);
        p->setPatternChangeAtOnce(block % 12 >= 9);
        if (block == 24 || block == 48) {
            song.on = true;
            song.loop = block == 48;
            p->setSong(song);
        }

        {
            AllocationScope scope;
            p->processBlock(buffer, midi);
            allocations += scope.allocations();
            releases += scope.releases();
            locks += scope.locks();
        }
        for (const auto event : midi)
            notesSent = notesSent || (event.numBytes == 3 && (event.data[0] & 0xF0) == 0x90 && event.data[2] > 0);
        playedPatterns |= 1u << p->patternPlayer().playing();
        songPlayed = songPlayed || p->patternPlayer().entry() > 0;
    }
    EXPECT_TRUE(notesSent);
    EXPECT_EQ(playedPatterns, 0xFu) << "every pattern played";
    EXPECT_TRUE(songPlayed);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(locks, 0);
}

// A render clone writing the parts of its mix beside it, at a converting rate.
TEST(RealtimeSafety, ARenderCloneWritingItsMixPartsNeitherAllocatesNorLocks) {
    if (!countsAllocations())
        GTEST_SKIP() << "a sanitizer's allocator stands in for the C library's here";
    auto p = makeProcessor(juce::AudioProcessor::wrapperType_Standalone, false);
    for (int v = 0; v < korvo::kLanes; ++v)
        p->setLane({v, 0x5555 << (v % 2), 0, 16, 3, 0, 0});
    // Set before the clone is made, because the clone takes its state from this processor at that
    // moment.
    setPlain(*p, "sd_rev", 100.0f);
    setPlain(*p, "ch_dly", 100.0f);
    auto clone = p->makeRenderClone(120.0);
    ASSERT_TRUE(p->renderMixParts(*clone));
    // A processor that is not a render clone is turned down, even by itself.
    EXPECT_FALSE(p->renderMixParts(*p));
    clone->prepareToPlay(48000.0, 512);
    // The mix takes channels 0 and 1 and the parts follow from channel 2, which is where the peak
    // search below begins.
    juce::AudioBuffer<float> buffer(2 + korvo::kPartChannels, 512);
    juce::MidiBuffer midi;
    long allocations = 0, releases = 0, locks = 0;
    float partsPeak = 0.0f;
    for (int block = 0; block < 64; ++block) {
        {
            AllocationScope scope;
            clone->processBlock(buffer, midi);
            allocations += scope.allocations();
            releases += scope.releases();
            locks += scope.locks();
        }
        for (int c = 2; c < buffer.getNumChannels(); ++c)
            partsPeak = std::max(partsPeak, buffer.getMagnitude(c, 0, 512));
    }
    // Without a signal in the parts, zero counts would say nothing about the code that writes
    // them.
    EXPECT_GT(partsPeak, 0.01f);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(locks, 0);
}

} // namespace
} // namespace halden
