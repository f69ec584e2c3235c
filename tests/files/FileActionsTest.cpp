// The file action runner with scripted dialogs and real files: what each
// action offers, busy refusal, the remembered folder, extensions, size
// limits, and the loop render ending in its save dialog.
#include "FileActions.h"
#include "DialogTestSupport.h"
#include "FileTestSupport.h"
#include "KorvoProcessor.h"
#include "LoopRenderTestSupport.h"
#include "MidiPatternFile.h"
#include "PresetFile.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

using namespace test;

// Runs the file action runner against scripted dialogs and a temporary folder, then checks its
// replies, the files on disk and the processor's parameters. A test starts a call, the runner
// leaves a request open in the shared dialogs, and choosing a file or cancelling finishes the call
// and puts its reply in the record. Except for the loop render, this happens inside the calls
// themselves; the render needs the message loop pumped before its dialog opens. The runner can be
// dropped and made again in mid test, while the processor, dialogs and settings file live on.
class FileActionsTest : public ::testing::Test {
  protected:
    // A runner made later shares nothing with an earlier one but the processor, the dialogs and
    // the settings file, so a folder it still knows must have come from that file.
    std::unique_ptr<halden::FileActions> makeActions() {
        return std::make_unique<halden::FileActions>(*p, dialogs, halden::RememberedFolder(settings, documents));
    }
    // Starts a call; its replies arrive in the returned record.
    std::shared_ptr<Replies> start(std::initializer_list<juce::var> args) {
        // The callback holds its own share of the record, so a reply has somewhere to go even when
        // the test ignores the returned pointer.
        auto replies = std::make_shared<Replies>();
        actions->run(juce::Array<juce::var>(args),
                     [replies](const juce::var& reply) { replies->received.push_back(reply); });
        return replies;
    }
    // Where dialogs start when no folder is remembered or the remembered one is gone.
    juce::File defaultFolder() const { return documents.getChildFile("Halden Works").getChildFile("Korvo"); }

    // Declaration order matters here: the paths come from the temporary folder, and the runner's
    // initialiser uses the processor, the dialogs and both paths. Destruction runs backwards, so
    // the runner goes before the processor it refers to.
    TemporaryFolder temp;
    juce::File documents = temp.file("Documents");
    // The fixture creates neither this file nor its parent, so its existence shows that a runner
    // stored a folder.
    juce::File settings = temp.file("Settings").getChildFile("Files.settings");
    std::unique_ptr<KorvoProcessor> p = makeStandalone();
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
    std::unique_ptr<halden::FileActions> actions = makeActions();
};

TEST_F(FileActionsTest, EachActionOffersItsDialog) {
    struct Case {
        std::initializer_list<juce::var> args;
        bool save;
        juce::String title, filter, startName;
    };
    p->setBpm(120.0);
    // The number after soundSave selects the voice named in the suggested file: 0 gives Bass Drum
    // and 11 gives Hand Clap. The MIDI name carries the tempo set above.
    for (const auto& c : {Case{{"presetSave"}, true, "Save preset", "*.korvopreset", "Korvo preset.korvopreset"},
                          Case{{"presetLoad"}, false, "Load preset", "*.korvopreset", ""},
                          Case{{"soundSave", 11}, true, "Save sound", "*.korvosound", "Korvo Hand Clap.korvosound"},
                          Case{{"soundSave", 0}, true, "Save sound", "*.korvosound", "Korvo Bass Drum.korvosound"},
                          Case{{"soundLoad"}, false, "Load sound", "*.korvosound", ""},
                          Case{{"stateSave"}, true, "Save state", "*.korvostate", "Korvo state.korvostate"},
                          Case{{"stateLoad"}, false, "Load state", "*.korvostate;*", ""},
                          Case{{"midiExport"}, true, "Export MIDI", "*.mid", "Korvo pattern 120 BPM.mid"},
                          Case{{"midiImport"}, false, "Import MIDI", "*.mid;*.midi", ""}}) {
        const auto replies = start(c.args);
        const auto command = c.args.begin()->toString();
        ASSERT_TRUE(dialogs->isOpen()) << command;
        EXPECT_TRUE(actions->isBusy());
        EXPECT_EQ(dialogs->last().save, c.save) << command;
        EXPECT_EQ(dialogs->last().title, c.title) << command;
        EXPECT_EQ(dialogs->last().filter, c.filter) << command;
        // A save starts at a suggested file inside the folder, an open at the folder itself.
        const auto expectedStart = c.save ? defaultFolder().getChildFile(c.startName) : defaultFolder();
        EXPECT_EQ(dialogs->last().start, expectedStart) << command;
        // The runner has to make the folder before it shows the dialog, as the fixture does not.
        EXPECT_TRUE(defaultFolder().isDirectory());

        // Cancelling answers with an empty msg and frees the runner.
        EXPECT_EQ(replies->count(), 0);
        dialogs->cancel();
        EXPECT_EQ(replies->count(), 1);
        EXPECT_EQ(replies->msg(), "") << command;
        EXPECT_FALSE(actions->isBusy());
    }
    // A cancelled dialog must not count as a choice of folder.
    EXPECT_FALSE(settings.exists());
}

TEST_F(FileActionsTest, NamesTheMidiFileAfterTheTempo) {
    // 119.97 becomes 120 without a trailing decimal, while 97.5 keeps its half and is not rounded
    // to a whole number.
    for (const auto& [bpm, name] :
         {std::pair{120.0, "Korvo pattern 120 BPM.mid"}, std::pair{97.5, "Korvo pattern 97.5 BPM.mid"},
          std::pair{119.97, "Korvo pattern 120 BPM.mid"}}) {
        p->setBpm(bpm);
        start({"midiExport"});
        EXPECT_EQ(dialogs->last().start.getFileName(), name);
        dialogs->cancel();
    }
}

TEST_F(FileActionsTest, AnswersOtherCallsAtOnceWithoutADialog) {
    // These are voice numbers just outside the range, a missing number, one too large for an int,
    // an unknown command and an empty call. Nothing pumps messages here, so the reply must come
    // before the call returns.
    for (const auto& args : {std::initializer_list<juce::var>{"soundSave", 16},
                             {"soundSave", -1},
                             {"soundSave"},
                             {"soundSave", 1.0e12},
                             {"fly"},
                             {}}) {
        const auto replies = start(args);
        ASSERT_EQ(replies->count(), 1);
        EXPECT_EQ(juce::JSON::toString(replies->received.back(), true), R"({"msg": ""})");
    }
    EXPECT_EQ(dialogs->shown(), 0);
    EXPECT_FALSE(actions->isBusy());
}

TEST_F(FileActionsTest, RefusesEveryCallWhileADialogIsOpen) {
    const auto first = start({"presetSave"});
    // The unknown command gets Busy here instead of its usual empty msg, so the busy check comes
    // before the command is looked at.
    for (const auto& args : {std::initializer_list<juce::var>{"presetSave"}, {"midiImport"}, {"wav", 1}, {"fly"}}) {
        const auto refused = start(args);
        EXPECT_EQ(refused->count(), 1);
        EXPECT_EQ(refused->msg(), "Busy");
    }
    EXPECT_EQ(dialogs->shown(), 1);
    // The scripted dialogs cancel an open request when a new one arrives, so a refused call that
    // still reached them would show up as a reply here.
    EXPECT_EQ(first->count(), 0);

    dialogs->choose(temp.file("One"));
    EXPECT_EQ(first->msg(), "Saved");
    // Choosing a file frees the runner before it returns, so the next call is accepted without any
    // pumping.
    const auto next = start({"presetLoad"});
    EXPECT_TRUE(dialogs->isOpen());
    EXPECT_EQ(next->count(), 0);
}

TEST_F(FileActionsTest, GivesTheSavedFileTheFiltersExtension) {
    const auto expected = halden::writePatternMidi(p->patternSnapshot(), halden::selectedNoteRule(*p));
    struct Case {
        const char* typed;
        const char* written;
    };
    // A missing extension is added, a matching one is kept whatever its case, and another is
    // replaced. In v1.2 the part after the dot counts as an extension, which gives v1.mid.
    for (const auto& c : {Case{"groove", "groove.mid"}, Case{"GROOVE2.MID", "GROOVE2.MID"},
                          Case{"take.txt", "take.mid"}, Case{"v1.2", "v1.mid"}}) {
        const auto replies = start({"midiExport"});
        dialogs->choose(temp.file(c.typed));
        EXPECT_EQ(replies->msg(), "Saved") << c.typed;
        juce::MemoryBlock written;
        EXPECT_TRUE(temp.file(c.written).loadFileAsData(written)) << c.typed;
        EXPECT_EQ(written, expected) << c.typed;
    }
    EXPECT_FALSE(temp.file("groove").exists());
    EXPECT_FALSE(temp.file("take.txt").exists());
}

TEST_F(FileActionsTest, StartsWhereTheLastFileWasUntilThatFolderIsGone) {
    const auto chosen = temp.file("Chosen");
    ASSERT_TRUE(chosen.createDirectory());

    start({"soundSave", 3});
    dialogs->choose(chosen.getChildFile("Tom"));
    EXPECT_TRUE(chosen.getChildFile("Tom.korvosound").existsAsFile());
    EXPECT_EQ(actions->lastFolder(), chosen);
    EXPECT_TRUE(settings.existsAsFile());

    // Any action, and a runner made later, starts there.
    start({"midiImport"});
    EXPECT_EQ(dialogs->last().start, chosen);
    dialogs->cancel();
    actions = makeActions();
    start({"presetSave"});
    EXPECT_EQ(dialogs->last().start, chosen.getChildFile("Korvo preset.korvopreset"));
    dialogs->cancel();

    // Opening remembers too, even when the file cannot be read.
    const auto other = temp.file("Other");
    ASSERT_TRUE(other.createDirectory());
    const auto replies = start({"presetLoad"});
    dialogs->choose(other.getChildFile("absent.korvopreset"));
    EXPECT_EQ(replies->msg(), "Can't read the file");
    EXPECT_EQ(actions->lastFolder(), other);

    ASSERT_TRUE(other.deleteRecursively());
    start({"soundLoad"});
    EXPECT_EQ(dialogs->last().start, defaultFolder());
    EXPECT_TRUE(defaultFolder().isDirectory());
    dialogs->cancel();
}

TEST_F(FileActionsTest, RemembersTheFolderEvenWhenTheWriteFails) {
    const auto folder = temp.file("Here");
    // A folder with the final name makes the write fail. The name typed below has no extension, so
    // it meets this folder only once the extension is added.
    ASSERT_TRUE(folder.getChildFile("Taken.korvopreset").createDirectory());
    const auto replies = start({"presetSave"});
    dialogs->choose(folder.getChildFile("Taken"));
    EXPECT_EQ(replies->msg(), "Can't write the file");
    EXPECT_EQ(actions->lastFolder(), folder);
    EXPECT_TRUE(folder.getChildFile("Taken.korvopreset").isDirectory());
    EXPECT_FALSE(actions->isBusy());
}

TEST_F(FileActionsTest, LoadsWhatItSavedAndRefusesFilesTooLarge) {
    setPlain(*p, "bd_tune", 30);
    start({"presetSave"});
    dialogs->choose(temp.file("Mine"));
    const auto preset = temp.file("Mine.korvopreset");
    ASSERT_TRUE(preset.existsAsFile());
    EXPECT_EQ(preset.loadFileAsString(), halden::presetToText(*p));

    // Moves the value away from the saved 30, so that finding 30 again proves the load took
    // effect.
    setPlain(*p, "bd_tune", 90);
    auto replies = start({"presetLoad"});
    dialogs->choose(preset);
    EXPECT_EQ(juce::JSON::toString(replies->received.back(), true), R"({"msg": "Loaded", "reload": true})");
    EXPECT_EQ(p->state().getRawParameterValue("bd_tune")->load(), 30.0f);

    // A preset padded past the limit is not read at all; one byte less is.
    const auto text = preset.loadFileAsString();
    const auto padded = temp.file("Padded.korvopreset");
    // The limit itself is allowed and one byte more is refused; the first size also keeps the
    // limit below five million bytes.
    for (const auto& [size, msg] : {std::pair{size_t{5000000}, "Can't read the file"},
                                    std::pair{halden::FileActions::kMaxOpenBytes + 1, "Can't read the file"},
                                    std::pair{halden::FileActions::kMaxOpenBytes, "Loaded"}}) {
        // Trailing spaces leave the preset readable, so size alone decides the outcome. The
        // padding is counted in UTF-8 bytes to match the file size: a text of 2000 bytes gets
        // 4998000 spaces to reach 5000000.
        ASSERT_TRUE(padded.replaceWithText(
            text +
            juce::String::repeatedString(" ", static_cast<int>(size) - static_cast<int>(text.getNumBytesAsUTF8()))));
        ASSERT_EQ(padded.getSize(), static_cast<juce::int64>(size));
        setPlain(*p, "bd_tune", 90);
        replies = start({"presetLoad"});
        dialogs->choose(padded);
        EXPECT_EQ(replies->msg(), msg) << size;
        EXPECT_EQ(p->state().getRawParameterValue("bd_tune")->load(), replies->msg() == "Loaded" ? 30.0f : 90.0f);
    }
}

TEST_F(FileActionsTest, ImportsMidiAsLaneData) {
    setLane(*p, 0, 0x0101);
    start({"midiExport"});
    dialogs->choose(temp.file("beat"));
    const auto replies = start({"midiImport"});
    dialogs->choose(temp.file("beat.mid"));
    EXPECT_EQ(replies->msg(), "Imported");
    // The lowest bit is the first step: 0x0101 has bits 0 and 8 set, so the text has a 1 at
    // positions 0 and 8. The comparison covers the first 15 characters.
    EXPECT_TRUE(replies->received.back()["seq"]["lanes"][0].toString().startsWith("100000001000000"));

    const auto garbage = start({"midiImport"});
    ASSERT_TRUE(temp.file("text.mid").replaceWithText("not a MIDI file at all"));
    dialogs->choose(temp.file("text.mid"));
    EXPECT_EQ(garbage->msg(), "Not a MIDI file");
}

TEST_F(FileActionsTest, HasNothingToSaveForNoBytes) {
    Replies replies;
    actions->saveWithDialog("Save", "x.bin", "*.bin", {}, replies.completion());
    EXPECT_EQ(replies.msg(), "Nothing to save");
    EXPECT_EQ(dialogs->shown(), 0);
    EXPECT_FALSE(actions->isBusy());
}

TEST_F(FileActionsTest, ADialogClosingAfterTheRunnerIsGoneDoesNothing) {
    const auto saved = start({"presetSave"});
    // The dialogs outlive the runner and still hold its completion, so the choice below calls into
    // it after the runner is destroyed. It must then neither write, remember the folder nor reply.
    actions.reset();
    dialogs->choose(temp.file("Late"));
    EXPECT_EQ(saved->count(), 0);
    EXPECT_FALSE(temp.file("Late.korvopreset").exists());
    EXPECT_FALSE(settings.exists());

    actions = makeActions();
    setPlain(*p, "bd_tune", 30);
    ASSERT_TRUE(temp.file("In.korvopreset").replaceWithText(halden::presetToText(*p)));
    setPlain(*p, "bd_tune", 90);
    const auto loaded = start({"presetLoad"});
    actions.reset();
    dialogs->choose(temp.file("In.korvopreset"));
    EXPECT_EQ(loaded->count(), 0);
    EXPECT_EQ(p->state().getRawParameterValue("bd_tune")->load(), 90.0f);
}

TEST_F(FileActionsTest, RendersTheLoopThenOffersItForSaving) {
    setLane(*p, 0, 0x1111);
    p->setBpm(120.0);
    // A bar count of 0 is rendered as one bar, as the suggested file name below shows.
    const auto replies = start({"wav", 0});
    EXPECT_TRUE(actions->isBusy());
    EXPECT_EQ(start({"presetSave"})->msg(), "Busy");

    ASSERT_TRUE(pumpMessagesUntil([this] { return dialogs->isOpen(); }));
    // The runner stays busy from the render into the dialog, leaving no gap in which another call
    // could start.
    EXPECT_TRUE(actions->isBusy());
    EXPECT_TRUE(dialogs->last().save);
    EXPECT_EQ(dialogs->last().title, "Export loop");
    EXPECT_EQ(dialogs->last().filter, "*.wav");
    EXPECT_EQ(dialogs->last().start, defaultFolder().getChildFile("Korvo loop 1 bar 120 BPM.wav"));
    EXPECT_EQ(replies->count(), 0);

    dialogs->choose(temp.file("loop"));
    EXPECT_EQ(replies->count(), 1);
    EXPECT_EQ(replies->msg(), "Saved");
    EXPECT_FALSE(actions->isBusy());
    const auto audio = wavSamples(temp.file("loop.wav"));
    EXPECT_EQ(audio.getNumChannels(), 2);
    // One bar of four beats at 120 BPM lasts 2 seconds, which is 88200 frames at 44100 Hz.
    EXPECT_EQ(audio.getNumSamples(), 88200);
    EXPECT_GT(audio.getMagnitude(0, 0, audio.getNumSamples()), 0.01f);
}

TEST_F(FileActionsTest, ARenderEndingAfterTheRunnerIsGoneOpensNothing) {
    setLane(*p, 0, 0x1111);
    // At 30 BPM a beat lasts 2 seconds, so 16 bars of four beats make 128 seconds of audio, a long
    // render for the reset to interrupt.
    p->setBpm(30.0);
    const auto replies = start({"wav", 16});
    EXPECT_TRUE(actions->isBusy());
    actions.reset(); // cancels and waits for the render
    // Gives a result already queued on the message loop the chance to arrive; without this the
    // checks below would pass even if it still opened a dialog.
    pumpMessagesFor(200);
    EXPECT_EQ(dialogs->shown(), 0);
    EXPECT_EQ(replies->count(), 0);
}

} // namespace
} // namespace halden
