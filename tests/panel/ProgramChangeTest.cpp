// MIDI program change chooses a kit in a hosted processor: bank 0 the
// factory kits, bank 1 the user's kits in their listed order.
#include "FactoryKits.h"
#include "FileTestSupport.h"
#include "HostedProcessor.h"
#include "KitFile.h"
#include "UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace halden {
namespace {

TEST(ProgramChange, LoadsTheKitOfThatNumberFromTheBanksList) {
    test::TemporaryFolder temp;
    const auto kits = temp.file("Kits");
    ASSERT_TRUE(kits.createDirectory());
    ::setenv(kKitsFolderVariable, kits.getFullPathName().toRawUTF8(), 1);
    // Built once the folder variable is set, so the user bank comes from the temporary folder.
    HostedProcessor p;
    p.prepareToPlay(44100.0, 512);
    // Written in the opposite order to the listing. "B" sorts before "a" by byte value, so alpha
    // coming first also shows that case is ignored. Both hold the same values and differ only by
    // name.
    for (const char* name : {"Beta", "alpha"}) // listed as "alpha", "Beta"
        ASSERT_TRUE(
            kits.getChildFile(juce::String(name) + ".kit").replaceWithText(kitToText(p, name, factoryKitValues(p, 2))));

    struct Case {
        const char* what;
        int bank;
        int program;
        const char* kit; // the kit loaded; nullptr when the kit before stays
        KitSource source;
    };
    const auto& factory = factoryKits();
    // The rows share one processor and their order matters: the three that load nothing must leave
    // alpha in place from the row before them. Programs count from 0, so the list's size is the
    // first number past its end. It has to stay below 128 to fit a MIDI program number.
    const Case cases[] = {
        {"the second factory kit", 0, 1, factory[1].name.toRawUTF8(), KitSource::factory},
        {"the second user kit", 1, 1, "Beta", KitSource::user},
        {"the first user kit", 1, 0, "alpha", KitSource::user},
        {"past the factory list", 0, static_cast<int>(factory.size()), nullptr, KitSource::user},
        {"past the user list", 1, 2, nullptr, KitSource::user},
        {"a bank with no list", 2, 0, nullptr, KitSource::user},
        {"the first factory kit", 0, 0, factory[0].name.toRawUTF8(), KitSource::factory},
    };
    // Starts from the processor's own state and is updated only by rows that load a kit, so it
    // carries over the others.
    juce::String expected = p.kitState().displayName();
    auto expectedSource = p.kitState().source();
    for (const auto& c : cases) {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        // Controller 0 is MIDI bank select. It sits one sample ahead of the program change, which
        // must find the bank already chosen.
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 0, c.bank), 0);
        midi.addEvent(juce::MidiMessage::programChange(1, c.program), 1);
        p.processBlock(buffer, midi);
        const auto said = p.takeProgramChangeKit();
        if (c.kit != nullptr) {
            expected = c.kit;
            expectedSource = c.source;
            EXPECT_EQ(said, "Loaded " + expected) << c.what;
        } else {
            EXPECT_EQ(said, "") << c.what;
        }
        // Checked for both kinds of row, so a refused program must leave name and source
        // untouched.
        EXPECT_EQ(p.kitState().displayName(), expected) << c.what;
        EXPECT_EQ(p.kitState().source(), expectedSource) << c.what;
    }
    // The last row did load a kit, but its message was already taken inside the loop.
    EXPECT_EQ(p.takeProgramChangeKit(), "") << "each change is taken once";
    ::unsetenv(kKitsFolderVariable);
}

} // namespace
} // namespace halden
