// MIDI learn through the panel's calls on a real processor: arming, what a
// controller that moves leaves in the map, the tick that carries the map only
// when it changed, edits of the list, calls that do not read, and the
// mapping saved for new sessions beside the panel's settings.
#include "ControllerRig.h"
#include "MappingFile.h"
#include "PanelController.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

using namespace test;

// A plug-in's processor and a controller with one page open on it.
struct LearnRig {
    // Members are built in declaration order: the processor first, then the controller on it, then
    // the settings file copied out of the rig. The page opens last, on a prepared processor.
    LearnRig() : processor(makePlugin()), rig(*processor), settingsFile(rig.settingsFile) {
        processor->prepareToPlay(48000.0, 480);
        rig.controller.pageOpened(1);
    }
    juce::var call(const juce::String& name, const juce::Array<juce::var>& args = {}) { return rig.call(name, args); }
    // The learn object of the tick sent now, or void when the tick has none.
    juce::var tickLearn() {
        // Page 1 is the one the constructor opened. Its earlier ticks are dropped, so back() can
        // only be the tick sent below.
        auto& ticks = rig.ticks[1];
        ticks.clear();
        rig.controller.sendTicks(now += 16);
        // Reading a missing property of a juce::var gives void, so a tick without "learn" and no
        // tick at all look the same to the caller.
        return ticks.empty() ? juce::var() : ticks.back()["learn"];
    }
    // Plays one block holding a single controller message on channel 1, then applies what was
    // learned. Both steps come before any check of the map. The buffer is 480 samples, the block
    // size given to prepareToPlay.
    void controllerMoves(int number, int value) {
        juce::AudioBuffer<float> buffer(2, 480);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, number, value), 0);
        processor->processBlock(buffer, midi);
        processor->applyLearnedControls();
    }
    // The true asks for one line of JSON, so the expected literals must match in spacing and
    // property order too.
    static juce::String text(const juce::var& v) { return juce::JSON::toString(v, true); }

    // Must stay declared before rig, whose construction dereferences it. Destruction runs in
    // reverse, so the rig goes before the processor.
    std::unique_ptr<KorvoProcessor> processor;
    ControllerRig rig;
    juce::File settingsFile;
    juce::uint32 now = 1000;
};

TEST(PanelLearn, CallsLearnEditAndTheTickCarriesTheMapWhenItChanged) {
    LearnRig rig;
    // The first tick carries the map even though it is empty; the second has nothing new and
    // leaves it out.
    EXPECT_EQ(LearnRig::text(rig.tickLearn()), R"({"armed": "", "mappings": []})");
    EXPECT_TRUE(rig.tickLearn().isVoid());

    EXPECT_EQ(rig.call("learnStart", {"bd_tune"}), juce::var(true));
    EXPECT_EQ(LearnRig::text(rig.tickLearn()), R"({"armed": "bd_tune", "mappings": []})");
    // One message both adds the mapping and disarms, so "armed" is empty again in the text below.
    rig.controllerMoves(74, 10);
    const auto learned =
        R"({"armed": "", "mappings": [{"target": "bd_tune", "channel": 1, "input": "cc", "number": 74}]})";
    EXPECT_EQ(LearnRig::text(rig.tickLearn()), learned);
    EXPECT_TRUE(rig.tickLearn().isVoid());
    // getState includes the map whenever asked, even after the ticks have stopped carrying it.
    EXPECT_EQ(LearnRig::text(rig.call("getState")["learn"]), learned);

    // This second mapping lands at index 1, behind bd_tune, so index 0 below still means bd_tune.
    // Removing index 0 then moves play to the front.
    rig.call("learnStart", {"play"});
    rig.controllerMoves(20, 127);
    EXPECT_EQ(rig.call("learnInput", {0, "rel64"}), juce::var(true));
    EXPECT_EQ(rig.tickLearn()["mappings"][0]["input"], juce::var("rel64"));
    EXPECT_EQ(rig.call("learnRemove", {0}), juce::var(true));
    const auto left = rig.tickLearn()["mappings"];
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0]["target"], juce::var("play"));
    rig.call("learnClear");
    EXPECT_EQ(rig.tickLearn()["mappings"].size(), 0);

    // Stopping before anything came.
    rig.call("learnStart", {"sd_tune"});
    // An empty target disarms and counts as a valid call. The list was cleared above, so a count
    // of 0 shows that controller 21 was not learned.
    EXPECT_EQ(rig.call("learnStart", {""}), juce::var(true));
    rig.controllerMoves(21, 5);
    EXPECT_EQ(rig.processor->learnedControls().map().count, 0);
}

TEST(PanelLearn, CallsThatDoNotReadChangeNothing) {
    struct Case {
        const char* what;
        const char* call;
        juce::Array<juce::var> args;
        // False is the answer to arguments that are refused, including one too many. Rows where an
        // argument is missing override it with void.
        juce::var answer = false;
    };
    // The list under test has one entry, so 1 is the first index past its end. Both 0.5 and "0"
    // would convert to the valid index 0, so a loose conversion would remove or change a real
    // entry.
    const Case cases[] = {
        {"learnStart without a target", "learnStart", {}, juce::var()},
        {"a target that is a number", "learnStart", {5}},
        {"an unknown target", "learnStart", {"bd_colour"}},
        {"a target with a space", "learnStart", {"bd_tune "}},
        {"learnStart with one argument too many", "learnStart", {"bd_tune", 1}},
        {"learnRemove without an index", "learnRemove", {}, juce::var()},
        {"an index past the list", "learnRemove", {1}},
        {"a negative index", "learnRemove", {-1}},
        {"a fractional index", "learnRemove", {0.5}},
        {"an index as text", "learnRemove", {"0"}},
        {"learnInput without its input", "learnInput", {0}, juce::var()},
        {"an unknown input", "learnInput", {0, "cc15"}},
        {"an input that is a number", "learnInput", {0, 1}},
        {"a note's input for a controller", "learnInput", {0, "note"}},
        {"14 bits for controller 74", "learnInput", {0, "cc14"}},
        {"learnInput with one argument too many", "learnInput", {0, "rel2", 0}},
    };
    // A fresh rig for each row keeps one failing case from spoiling the next. Each starts with
    // bd_tune mapped and sd_tune armed, so a wrongly accepted call has something to change.
    for (const auto& c : cases) {
        LearnRig rig;
        rig.call("learnStart", {"bd_tune"});
        rig.controllerMoves(74, 10);
        rig.call("learnStart", {"sd_tune"});
        const auto before = rig.processor->learnedControls().map();
        // Taken after arming, since the revision must also stay put when a refused call leaves
        // equal contents.
        const auto revision = rig.processor->learnedControls().revision();
        EXPECT_EQ(rig.call(c.call, c.args), c.answer) << c.what;
        EXPECT_TRUE(rig.processor->learnedControls().map() == before) << c.what;
        EXPECT_EQ(rig.processor->learnedControls().armedTarget(), "sd_tune") << c.what;
        EXPECT_EQ(rig.processor->learnedControls().revision(), revision) << c.what;
    }
}

TEST(PanelLearn, TheMappingForNewSessionsIsSavedBesideTheSettings) {
    LearnRig rig;
    rig.call("learnStart", {"mute_sd"});
    rig.controllerMoves(102, 127);
    EXPECT_EQ(rig.call("learnSaveDefault"), juce::var("Saved as the mapping for new sessions"));
    const auto read = readMappingFile(rig.settingsFile.getSiblingFile(kMappingFileName));
    // Stops here if the file did not read back, because the next line dereferences the map.
    ASSERT_TRUE(read.map);
    EXPECT_TRUE(*read.map == rig.processor->learnedControls().map());

    // Where it cannot be written, the panel hears why.
    ASSERT_TRUE(rig.settingsFile.getSiblingFile(kMappingFileName).deleteFile());
    // A directory holding the file's name blocks the write. The saved file has to be deleted
    // first, or the directory could not be created.
    ASSERT_TRUE(rig.settingsFile.getSiblingFile(kMappingFileName).createDirectory());
    EXPECT_EQ(rig.call("learnSaveDefault"), juce::var("Can't write the file"));
}

} // namespace
} // namespace halden
