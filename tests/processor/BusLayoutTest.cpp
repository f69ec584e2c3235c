/*
 * Checks the processor's output buses: their number and names, the layouts it accepts, removing
 * and adding them, and where the voices sound when separate outputs are on. Each test makes its
 * own standalone or plugin processor, so no state passes between tests. Only the last one renders
 * audio, and it sets up buses and separate outputs before preparing playback and sizing the
 * buffer.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

using namespace test;
using Set = juce::AudioChannelSet;

TEST(Buses, StandaloneHasTheMainBusOnly) {
    auto p = makeStandalone();
    EXPECT_EQ(p->getBusCount(false), 1);
    EXPECT_EQ(p->getBusCount(true), 0);
    EXPECT_FALSE(p->isMultiOutputCapable());
    EXPECT_FALSE(p->canAddBus(false));
    EXPECT_FALSE(p->canRemoveBus(false));
    // With no voice buses to send to, the request is ignored and the getter stays false.
    p->setSeparateOutputs(true);
    EXPECT_FALSE(p->separateOutputs());
}

TEST(Buses, PluginHasSixteenVoiceBuses) {
    auto p = makePlugin();
    // One main bus plus sixteen voice buses. This is also the maximum, so adding is refused until
    // one has been removed.
    ASSERT_EQ(p->getBusCount(false), 17);
    EXPECT_EQ(p->getBus(false, 0)->getName(), "Main");
    EXPECT_EQ(p->getBus(false, 1)->getName(), "BD");
    EXPECT_EQ(p->getBus(false, 16)->getName(), "CY");
    EXPECT_FALSE(p->getBus(false, 1)->isEnabledByDefault());
    EXPECT_TRUE(p->isMultiOutputCapable());
    EXPECT_FALSE(p->canAddBus(false));
    EXPECT_FALSE(p->canAddBus(true));
    EXPECT_TRUE(p->canRemoveBus(false));
    EXPECT_FALSE(p->canRemoveBus(true));
}

TEST(Buses, LayoutRules) {
    auto p = makePlugin();
    // Builds a layout with the main bus first and the extra buses after it in order.
    auto layout = [](Set main, std::initializer_list<Set> extra, bool withInput) {
        juce::AudioProcessor::BusesLayout l;
        if (withInput)
            l.inputBuses.add(Set::stereo());
        l.outputBuses.add(main);
        for (auto s : extra)
            l.outputBuses.add(s);
        return l;
    };
    EXPECT_TRUE(p->isBusesLayoutSupported(layout(Set::stereo(), {}, false)));
    // The main bus may be mono or stereo, but a voice bus must be stereo or disabled.
    EXPECT_TRUE(p->isBusesLayoutSupported(layout(Set::mono(), {Set::stereo(), Set::disabled()}, false)));
    EXPECT_FALSE(p->isBusesLayoutSupported(layout(Set::stereo(), {}, true)));
    EXPECT_FALSE(p->isBusesLayoutSupported(layout(Set::quadraphonic(), {}, false)));
    EXPECT_FALSE(p->isBusesLayoutSupported(layout(Set::stereo(), {Set::mono()}, false)));
    juce::AudioProcessor::BusesLayout tooMany;
    // Every bus is a permitted stereo one, so only the count, one above 17, can cause the refusal.
    for (int i = 0; i < 18; ++i)
        tooMany.outputBuses.add(Set::stereo());
    EXPECT_FALSE(p->isBusesLayoutSupported(tooMany));
}

TEST(Buses, RemovedBusesComeBackWithTheirVoiceNames) {
    auto p = makePlugin();
    // Removal takes the last bus, so two calls drop indexes 16 and 15. The next one added lands at
    // index 15 and must get that position's name, not the name of the bus removed first.
    ASSERT_TRUE(p->removeBus(false));
    ASSERT_TRUE(p->removeBus(false));
    EXPECT_EQ(p->getBusCount(false), 15);
    EXPECT_TRUE(p->canAddBus(false));
    ASSERT_TRUE(p->addBus(false));
    EXPECT_EQ(p->getBus(false, 15)->getName(), "OH");
    EXPECT_TRUE(p->getBus(false, 15)->isEnabled());
}

TEST(Buses, SeparateOutputTakesTheVoiceOutOfTheMix) {
    auto p = makePlugin();
    p->enableAllBuses();
    p->setSeparateOutputs(true);
    p->prepareToPlay(44100.0, 512);
    const int channels = p->getTotalNumOutputChannels();
    // 17 stereo buses share one buffer: 17 * 2 = 34 channels.
    ASSERT_EQ(channels, 34);
    juce::AudioBuffer<float> buffer(channels, 512);
    juce::MidiBuffer midi;
    // Voice 0 sounds on bus 1 and voice 1 on bus 2, since bus 0 is the main mix.
    p->audition(0);
    p->audition(1);
    p->processBlock(buffer, midi);

    const int bdFirst = p->getBus(false, 1)->getChannelIndexInProcessBlockBuffer(0);
    const int sdFirst = p->getBus(false, 2)->getChannelIndexInProcessBlockBuffer(0);
    ASSERT_GT(peakOf(buffer, bdFirst), 0.0f);
    ASSERT_GT(peakOf(buffer, sdFirst), 0.0f);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(buffer.getSample(bdFirst + 1, i), buffer.getSample(bdFirst, i));
        ASSERT_EQ(buffer.getSample(0, i), 0.0f); // both voices left the main mix
    }
    // The peak level must cover the voice buses as well, as the main mix is silent here.
    EXPECT_EQ(p->takePeakLevel(), juce::jmax(peakOf(buffer, bdFirst), peakOf(buffer, sdFirst)));

    // Turning separate outputs off puts the voices back into the main mix.
    p->setSeparateOutputs(false);
    p->audition(0);
    p->processBlock(buffer, midi);
    EXPECT_GT(peakOf(buffer, 0), 0.0f);
    // The buffer still held the previous block's sound on this channel, so silence shows that
    // processBlock clears outputs it no longer feeds.
    EXPECT_EQ(peakOf(buffer, bdFirst), 0.0f);
}

} // namespace
} // namespace halden
