// A hosted processor's MIDI learn: a new session starts with the mapping
// saved for new sessions, a broken one is not used and the panel hears why,
// and learned kit buttons step through the kit list.
#include "FactoryKits.h"
#include "FileTestSupport.h"
#include "HostedProcessor.h"
#include "LearnObject.h"
#include "MappingFile.h"
#include "PanelSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace halden {
namespace {

// HOME moved to a folder of the test's own for its lifetime.
struct OwnHome {
    OwnHome() : before(std::getenv("HOME") ? std::getenv("HOME") : "") {
        ::setenv("HOME", temp.folder().getFullPathName().toRawUTF8(), 1);
    }
    ~OwnHome() { ::setenv("HOME", before.c_str(), 1); }
    test::TemporaryFolder temp;
    std::string before;
};

korvo::MidiLearnMap kitButtons() {
    korvo::MidiLearnMap map;
    map.learn({0, korvo::LearnInput::note, 60, *korvo::parseLearnTarget("kit_next")});
    map.learn({0, korvo::LearnInput::note, 59, *korvo::parseLearnTarget("kit_prev")});
    return map;
}

TEST(LearnedSession, ANewSessionStartsWithTheSavedMappingAndLearnedButtonsStepKits) {
    OwnHome home;
    const auto file = PanelSettings(false).mappingFile();
    ASSERT_TRUE(file.isAChildOf(home.temp.folder()));
    ASSERT_EQ(writeMappingFile(file, kitButtons()), "Saved as the mapping for new sessions");

    HostedProcessor p;
    EXPECT_TRUE(p.learnedControls().map() == kitButtons());
    EXPECT_FALSE(learnObject(p).hasProperty("problem"));

    p.prepareToPlay(48000.0, 480);
    const auto& factory = factoryKits();
    ASSERT_GE(factory.size(), 3u);
    const auto press = [&p](int note) {
        juce::AudioBuffer<float> buffer(2, 480);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
        p.processBlock(buffer, midi);
        p.serviceMidi();
    };
    const auto first = p.kitState().displayName();
    ASSERT_EQ(first, factory[0].name);
    press(60);
    EXPECT_EQ(p.kitState().displayName(), factory[1].name);
    press(60);
    press(59);
    EXPECT_EQ(p.kitState().displayName(), factory[1].name);
}

TEST(LearnedSession, ABrokenSavedMappingIsNotUsedAndThePanelHearsWhy) {
    OwnHome home;
    const auto file = PanelSettings(false).mappingFile();
    ASSERT_EQ(writeMappingFile(file, kitButtons()), "Saved as the mapping for new sessions");
    ASSERT_TRUE(file.replaceWithText(file.loadFileAsString().replace("number=\"60\"", "number=\"600\"")));

    HostedProcessor p;
    EXPECT_EQ(p.learnedControls().map().count, 0);
    EXPECT_EQ(learnObject(p)["problem"].toString(), "Damaged mapping in " + file.getFullPathName() + ": not used");
    // The file stays for the musician to look at.
    EXPECT_TRUE(file.existsAsFile());
}

} // namespace
} // namespace halden
