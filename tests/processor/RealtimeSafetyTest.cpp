#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using namespace korvo::test;

TEST(RealtimeSafety, CounterSeesAllocationsAndLocks) {
    std::mutex m;
    AllocationScope scope;
    std::vector<int> grown;
    grown.resize(100);
    volatile int sink = grown[7];
    (void)sink;
    { std::lock_guard<std::mutex> guard(m); }
    EXPECT_GE(scope.allocations(), 1);
    EXPECT_GE(scope.locks(), 1);
}

// Every kind of work a block can get, at a converting device rate, with
// separate voice outputs switched on and off between blocks.
TEST(RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks) {
    auto p = makePlugin();
    p->enableAllBuses();
    p->setSeparateOutputs(true);
    p->prepareToPlay(48000.0, 512);
    for (int v = 0; v < korvo::kLanes; ++v)
        p->setLane({v, 0x5555 << (v % 2), 0, 12 + v % 5, v % 6, 0x1111, 0});
    p->setSwing(0.6);
    p->setFillEvery(2);
    p->play();
    juce::AudioBuffer<float> buffer(p->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.ensureSize(64);
    const char* ids[] = {"bd_level", "sd_tune", "dly_time", "hh_choke", "comp", "rev_level", "volume"};

    long allocations = 0, locks = 0;
    for (int block = 0; block < 64; ++block) {
        // Message-thread work between blocks.
        auto* parameter = p->state().getParameter(ids[block % 7]);
        parameter->setValueNotifyingHost(static_cast<float>(block % 11) / 10.0f);
        setPlain(*p, "mute_sd", block % 8 == 3 ? 1.0f : 0.0f);
        p->audition(block % 16);
        p->audition((block * 7) % 16);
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

        AllocationScope scope;
        p->processBlock(buffer, midi);
        allocations += scope.allocations();
        locks += scope.locks();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
}

} // namespace
