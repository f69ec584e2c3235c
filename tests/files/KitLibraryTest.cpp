// The kit library on real files: the kit folder, the listing, loading,
// stepping, saving, deleting, and export and import through scripted dialogs.
#include "KitLibrary.h"
#include "DialogTestSupport.h"
#include "FileNames.h"
#include "FileTestSupport.h"
#include "KitFile.h"
#include "KitTestSupport.h"
#include "KorvoProcessor.h"
#include "PresetFile.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halden {
namespace {

using namespace test;
using halden::KitSource;

// Counts the parameter changes a processor reports to the host.
struct ParameterChangeCounter : juce::AudioProcessorListener {
    // Only parameter reports add to this count. Other processor changes, such as a latency or
    // program change, arrive in the second callback and are left out.
    int changes = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

// The members depend on their order. The folder comes first, then the environment variable that
// points into it, then the processor and the library. They are destroyed in reverse, so the
// library goes before the processor it refers to and the folder goes last.
class KitLibraryTest : public ::testing::Test {
  protected:
    // A braced list of arguments; juce::Array would read {"step", 1} as one character.
    juce::var run(std::initializer_list<juce::var> args) { return runArray(juce::Array<juce::var>(args)); }
    juce::String msg(std::initializer_list<juce::var> args) { return run(args)["msg"].toString(); }
    // Each call must be answered exactly once, and before run returns. Commands that open a dialog
    // answer later, so the export and import tests call the library directly with their own
    // Replies. An empty argument array is allowed: reading args[0] then gives an empty value.
    juce::var runArray(const juce::Array<juce::var>& args) {
        Replies replies;
        library->run(args, replies.completion());
        EXPECT_EQ(replies.count(), 1) << args[0].toString();
        return replies.received.empty() ? juce::var() : replies.received.back();
    }
    juce::String msgOf(const juce::Array<juce::var>& args) { return runArray(args)["msg"].toString(); }

    // The name goes into the path unchanged, so a test must pass the spelling that is expected on
    // disk, such as "My-Kit" for a kit saved as "My/Kit".
    juce::File kit(const juce::String& name) const { return kits.getChildFile(name + ".kit"); }
    // This writes the file directly instead of saving through the library, so tests can set up
    // files such as two spellings of one name. A failed assertion here ends only this helper, not
    // the test that called it.
    void writeKit(const juce::String& name, const std::vector<float>& values) {
        library->kitsFolder(); // made on first use
        ASSERT_TRUE(kit(name).replaceWithText(halden::kitToText(p, name, values)));
    }
    // The default sound with one kit parameter changed.
    std::vector<float> valuesWith(const char* id, float value) {
        auto values = kitDefaults(p);
        // The id must be a kit parameter. For any other id indexOf gives -1, which becomes a huge
        // index after the cast.
        values[static_cast<size_t>(p.kitParameterIds().indexOf(id))] = value;
        return values;
    }
    // Reads the value in the parameter's own range, not scaled to 0 to 1. The id must exist,
    // because the pointer is used without a check.
    float plain(const char* id) { return p.state().getRawParameterValue(id)->load(); }
    // Puts name, source and edited state into one string, such as "Deep/user/clean", so one
    // comparison covers all three.
    juce::String identity() {
        return p.kitState().displayName() + "/" + halden::kitSourceText(p.kitState().source()) + "/" +
               (p.kitState().isEdited() ? "edited" : "clean");
    }

    TemporaryFolder temp;
    juce::File kits = temp.file("Kits");
    juce::File documents = temp.file("Documents");
    // Must be set before any test uses the library, so that no kit is read from or written to the
    // real user's folder.
    ScopedEnvironment environment{halden::kKitsFolderVariable, kits.getFullPathName()};
    KorvoProcessor p;
    // Shared with the library, so a test can still answer an open dialog after the library has
    // been destroyed.
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
    // Held by pointer so that a test can destroy the library while a dialog is open and build a
    // new one on the same processor.
    std::unique_ptr<halden::KitLibrary> library =
        std::make_unique<halden::KitLibrary>(p, p.kitState(), dialogs, documents);
};

TEST(KitLibraryFolder, ComesFromTheVariableOrTheApplicationDataFolderAndIsCreated) {
    TemporaryFolder temp;
    const auto appData = temp.file("config");
    const auto standard = appData.getChildFile("Halden Works").getChildFile("Korvo").getChildFile("Kits");
    const auto chosen = temp.file("deep").getChildFile("er").getChildFile("kits");
    struct Case {
        const char* variable;
        juce::File expected;
    };
    // Keeps the string alive while the table below holds a raw pointer into it.
    const juce::String chosenPath = chosen.getFullPathName();
    // An unset variable and an empty one both fall back to the standard folder. Both folders lie
    // several levels deep, so the parents have to be created as well.
    for (const auto& c : {Case{nullptr, standard}, Case{"", standard}, Case{chosenPath.toRawUTF8(), chosen}}) {
        const auto folder = halden::kitsFolderFrom(c.variable, appData);
        EXPECT_EQ(folder, c.expected) << (c.variable == nullptr ? "unset" : c.variable);
        EXPECT_TRUE(folder.isDirectory());
    }
}

TEST_F(KitLibraryTest, FollowsTheVariableOnEveryUse) {
    EXPECT_EQ(library->kitsFolder(), kits);
    EXPECT_TRUE(kits.isDirectory());
    const auto other = temp.file("Elsewhere");
    {
        // While this object lives, the variable names the other folder. The end of the block
        // brings the first folder back, with no new library made in between.
        ScopedEnvironment moved(halden::kKitsFolderVariable, other.getFullPathName());
        // The file still lands in the first folder, because kit() builds on the fixture's own
        // path. The call to kitsFolder() inside the helper creates the other folder, which the
        // next line writes into.
        writeKit("Here", kitDefaults(p));
        ASSERT_TRUE(other.getChildFile("There.kit").replaceWithText(halden::kitToText(p, "There", kitDefaults(p))));
        EXPECT_EQ(library->listUserKits(), juce::StringArray("There"));
    }
    EXPECT_EQ(library->listUserKits(), juce::StringArray("Here"));
}

TEST_F(KitLibraryTest, ListsKitFilesInNaturalOrderOncePerNameIgnoringCase) {
    // The numbered names come in neither natural nor plain text order: text order would put "Kit
    // 10" before "Kit 2". The hidden name and the blank one make real files that must stay out of
    // the list.
    for (const auto* name : {"Kit 10", "Kit 9", ".hidden", "kick", "Kick", "Kit 2", "zebra", "Alpha 01", "  "})
        writeKit(name, kitDefaults(p));
    ASSERT_TRUE(kits.getChildFile("notes.txt").replaceWithText("not a kit"));
    // A folder with the right extension is not a kit, and neither is a kit file in a subfolder, so
    // the search must check for files and must not descend.
    ASSERT_TRUE(kits.getChildFile("Folder.kit").createDirectory());
    ASSERT_TRUE(kits.getChildFile("Sub").getChildFile("Deep.kit").create());
    // Names that are not UTF-8 (a lone byte, "/" written long) name no kit.
    // They go again by their raw names: the framework cannot list them to
    // remove the folder.
    struct RawNames {
        std::vector<std::string> paths;
        // Runs when the test body ends, even after a failed assertion, and so before the fixture
        // removes its folder.
        ~RawNames() {
            for (const auto& path : paths)
                ::unlink(path.c_str());
        }
    } raw;
    for (const char* name : {"\xff.kit", "\xc0\xaf.kit", "Caf\xc3.kit"}) {
        // The path is recorded before the file is created, so the cleanup covers it even if the
        // next assertion fails.
        raw.paths.push_back(kits.getFullPathName().toStdString() + "/" + name);
        // If creat fails it returns -1, and closing -1 fails too, so one check covers both calls.
        ASSERT_EQ(::close(::creat(raw.paths.back().c_str(), 0644)), 0);
    }

    // Both spellings of kick are files; the listing and every lookup meet the same one.
    EXPECT_EQ(library->listUserKits(), juce::StringArray({"Alpha 01", "Kick", "Kit 2", "Kit 9", "Kit 10", "zebra"}));
    // Lookups ignore case and outer spaces, and return the spelling on disk. For a name without a
    // file they return the path it would get, with the colon turned into a hyphen.
    EXPECT_EQ(library->kitFileFor("KICK"), kit("Kick"));
    EXPECT_EQ(library->kitFileFor(" kit 9 "), kit("Kit 9"));
    EXPECT_EQ(library->kitFileFor("New: one"), kit("New- one"));
}

TEST_F(KitLibraryTest, RepliesWithTheIdentityAndBothListsInOrder) {
    writeKit("Mine", kitDefaults(p));
    const auto reply = run({"state"});
    auto* object = reply.getDynamicObject();
    ASSERT_NE(object, nullptr);
    juce::StringArray keys;
    // The object keeps its properties in the order they were added, so this checks the order of
    // the reply as well as its content.
    for (const auto& property : object->getProperties())
        keys.add(property.name.toString());
    EXPECT_EQ(keys, juce::StringArray({"name", "src", "edited", "factory", "mine", "msg"}));
    EXPECT_EQ(reply["name"].toString(), "Classic 8");
    EXPECT_EQ(reply["src"].toString(), "factory");
    EXPECT_EQ(reply["edited"], juce::var(false));
    EXPECT_EQ(juce::JSON::toString(reply["factory"], true),
              R"(["Classic 8", "Long Boom", "Electro Funk", "Trap Room", "Cowbell Fever"])");
    EXPECT_EQ(juce::JSON::toString(reply["mine"], true), R"(["Mine"])");
    EXPECT_EQ(reply["msg"].toString(), "");

    // An unknown command and a call with no arguments still get one reply with an empty message,
    // so the caller is never left waiting.
    for (const juce::Array<juce::var>& unknown : {juce::Array<juce::var>{"fly"}, juce::Array<juce::var>{}})
        EXPECT_EQ(msgOf(unknown), "");
}

TEST_F(KitLibraryTest, LoadsFactoryAndUserKitsOrRefusesWithoutChangingAnything) {
    writeKit("Deep", valuesWith("bd_tune", 10));
    writeKit("Huge", kitDefaults(p));
    // Spaces after the closing brace do not harm the JSON, so the size alone must cause the
    // refusal: 1,048,576 spaces plus the kit itself exceed 1,048,576 bytes.
    ASSERT_TRUE(kit("Huge").appendText(juce::String::repeatedString(" ", 1048576)));
    ASSERT_TRUE(kit("Broken").replaceWithText("{\"format\": \"something else\"}"));
    ASSERT_TRUE(kit("Empty").create());
    // A kit whose name breaks off in the middle of a character: not UTF-8.
    auto torn = halden::kitToText(p, "Cafe", valuesWith("bd_tune", 9)).toStdString();
    torn.replace(torn.find("Cafe"), 4, "Caf\xc3");
    ASSERT_TRUE(kit("Torn").replaceWithData(torn.data(), torn.size()));
    // A named pipe no program writes into: reading it would wait for ever.
    ASSERT_EQ(::mkfifo(kit("Pipe").getFullPathName().toRawUTF8(), 0600), 0);
    halden::KitLibrary::Completion ignore;

    struct Case {
        juce::Array<juce::var> args;
        juce::String msg;
    };
    // Factory names must match exactly, so "long boom" is refused. Messages repeat the name as it
    // was asked for, even when it is blank or missing. In the last case "Deep" stands in the place
    // of the source and no name follows, so the user kit Deep is not found.
    for (const auto& c :
         {Case{{"load", "factory", "Classic"}, "No such kit"}, Case{{"load", "factory", "long boom"}, "No such kit"},
          Case{{"load", "user", "Missing"}, "Can't read Missing"}, Case{{"load", "user", "Huge"}, "Can't read Huge"},
          Case{{"load", "user", "Broken"}, "Not a kit file"}, Case{{"load", "user", "Empty"}, "Not a kit file"},
          Case{{"load", "user", "Pipe"}, "Can't read Pipe"}, Case{{"load", "user", " ... "}, "Can't read  ... "},
          Case{{"load", "user"}, "Can't read "}, Case{{"load", "Deep"}, "No such kit"}}) {
        // Makes the sound differ from the loaded kit in each round. A refused load that reset the
        // values or cleared the edited mark would then show up below.
        setPlain(p, "sd_tune", 3);
        const auto before = plainValues(p);
        EXPECT_EQ(msgOf(c.args), c.msg) << c.args[2].toString();
        EXPECT_TRUE(changedIds(before, plainValues(p)).isEmpty());
        EXPECT_EQ(identity(), "Classic 8/factory/edited");
    }

    // A user kit is named after its file, whatever letter case was asked for.
    EXPECT_EQ(msg({"load", "user", "DEEP"}), "Loaded Deep");
    EXPECT_EQ(plain("bd_tune"), 10.0f);
    // The earlier edit to 3 is gone: a load sets every kit parameter, not just those that differ
    // from the defaults.
    EXPECT_EQ(plain("sd_tune"), kitDefaults(p)[static_cast<size_t>(p.kitParameterIds().indexOf("sd_tune"))]);
    EXPECT_EQ(identity(), "Deep/user/clean");

    // Any source word other than "user" is looked up among the factory kits, as "anything" is
    // here.
    EXPECT_EQ(msg({"load", "anything", "Long Boom"}), "Loaded Long Boom");
    // Factory kits are counted from zero, so index 1 is Long Boom, the second in the list.
    EXPECT_EQ(kitValues(p), halden::factoryKitValues(p, 1));
    EXPECT_EQ(identity(), "Long Boom/factory/clean");
}

TEST_F(KitLibraryTest, LoadingTheKitAlreadyPlayingSetsNoParameter) {
    setPlain(p, "bd_tune", 90);
    EXPECT_TRUE(p.kitState().isEdited());
    ASSERT_EQ(msg({"load", "factory", "Electro Funk"}), "Loaded Electro Funk");

    // Listening starts only after the first load, which does change parameters. The counter must
    // be removed again before it goes out of scope, since the processor outlives it.
    ParameterChangeCounter counter;
    p.addListener(&counter);
    EXPECT_EQ(msg({"load", "factory", "Electro Funk"}), "Loaded Electro Funk");
    // The file holds exactly the values now playing, so loading it changes the name and source but
    // has no parameter to set.
    writeKit("Same", kitValues(p));
    EXPECT_EQ(msg({"load", "user", "Same"}), "Loaded Same");
    p.removeListener(&counter);
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(identity(), "Same/user/clean");
}

TEST_F(KitLibraryTest, StepsThroughFactoryThenUserKitsAndWrapsAround) {
    struct Case {
        juce::String description;
        std::function<void()> from;
        // Only the sign counts: 5 moves one kit forward, -3 one kit back, and 0 counts as forward.
        int direction;
        juce::String expected;
    };
    // The inner function keeps the pointer, not a copy of the text, so it must be given string
    // literals.
    const auto factory = [this](const char* name) { return [this, name] { msg({"load", "factory", name}); }; };
    const auto user = [this](const char* name) { return [this, name] { msg({"load", "user", name}); }; };
    const auto custom = [this] { p.kitState().setCustom(); };
    writeKit("Kit 10", kitDefaults(p));
    writeKit("Kit 9", kitDefaults(p));

    // The kits form a ring of seven: five factory kits, then Kit 9 and Kit 10. One step past Kit
    // 10 gives Classic 8, and one step back from Classic 8 gives Kit 10. A custom sound has no
    // place in the ring, so it enters at the first kit going forward and at the last going
    // backward.
    for (const auto& c : {Case{"next factory kit", factory("Classic 8"), 1, "Long Boom/factory"},
                          Case{"direction 0 moves forward", factory("Long Boom"), 0, "Electro Funk/factory"},
                          Case{"last factory kit to first user kit", factory("Cowbell Fever"), 5, "Kit 9/user"},
                          Case{"user kits in natural order", user("Kit 9"), 1, "Kit 10/user"},
                          Case{"back from the first user kit", user("Kit 9"), -3, "Cowbell Fever/factory"},
                          Case{"wraps forward", user("Kit 10"), 1, "Classic 8/factory"},
                          Case{"wraps backward", factory("Classic 8"), -1, "Kit 10/user"},
                          Case{"backward from custom", custom, -1, "Kit 10/user"},
                          Case{"forward from custom", custom, 1, "Classic 8/factory"}}) {
        c.from();
        const auto reply = run({"step", c.direction});
        EXPECT_EQ(reply["name"].toString() + "/" + reply["src"].toString(), c.expected) << c.description;
        // The message holds the name without its source: "Kit 9/user" is cut at the slash and
        // gives "Loaded Kit 9".
        EXPECT_EQ(reply["msg"].toString(), "Loaded " + c.expected.upToFirstOccurrenceOf("/", false, false))
            << c.description;
    }

    // Without user kits, backward from a custom sound is the last factory kit.
    kit("Kit 9").deleteFile();
    kit("Kit 10").deleteFile();
    custom();
    EXPECT_EQ(msg({"step", -1}), "Loaded Cowbell Fever");
}

TEST_F(KitLibraryTest, StepMatchesTheCurrentKitIgnoringCaseAndSource) {
    // A user kit named like a factory kit is a kit of its own.
    writeKit("classic 8", valuesWith("bd_tune", 1));
    ASSERT_EQ(msg({"load", "user", "Classic 8"}), "Loaded classic 8");
    // Cowbell Fever comes just before the first user kit, so the step started from the user kit.
    // Starting from the factory kit of the same name would have wrapped around to "classic 8".
    EXPECT_EQ(msg({"step", -1}), "Loaded Cowbell Fever");
    EXPECT_EQ(msg({"step", 1}), "Loaded classic 8");
    // The direction may also arrive as text. The user kit is the last of six, so one step forward
    // wraps to the factory Classic 8.
    EXPECT_EQ(msg({"step", "1"}), "Loaded Classic 8");
    EXPECT_EQ(identity(), "Classic 8/factory/clean");
}

TEST_F(KitLibraryTest, SavesOnlyAUserKitUnderItsOwnName) {
    setPlain(p, "bd_tune", 99);
    // Factory kits and custom sounds have no file of their own, so saving them does nothing and
    // gives an empty message. The check of the whole folder below also catches a file under an
    // unexpected name.
    EXPECT_EQ(msg({"save"}), "");
    p.kitState().setCustom();
    EXPECT_EQ(msg({"save"}), "");
    EXPECT_TRUE(kits.findChildFiles(juce::File::findFilesAndDirectories, false, "*").isEmpty());

    writeKit("Snappy", kitDefaults(p));
    // The kit is loaded in lower case, yet the save goes to "Snappy", the spelling of its file,
    // and does not make a second file.
    ASSERT_EQ(msg({"load", "user", "snappy"}), "Loaded Snappy");
    setPlain(p, "sd_snappy", 120);
    EXPECT_EQ(identity(), "Snappy/user/edited");
    EXPECT_EQ(msg({"save"}), "Saved Snappy");
    EXPECT_EQ(identity(), "Snappy/user/clean");
    EXPECT_EQ(kit("Snappy").loadFileAsString(), halden::kitToText(p, "Snappy", kitValues(p)));
}

TEST_F(KitLibraryTest, SavesAsANewOrReplacedUserKit) {
    // A blank name and a missing one are refused before anything is written, and the kit keeps its
    // identity.
    EXPECT_EQ(msg({"saveAs", "   "}), "Name the kit");
    EXPECT_EQ(msg({"saveAs"}), "Name the kit");
    EXPECT_EQ(identity(), "Classic 8/factory/clean");

    setPlain(p, "bd_tune", 77);
    // The outer spaces are trimmed and the slash becomes a hyphen, so the name stays a single file
    // name inside the kit folder.
    EXPECT_EQ(msg({"saveAs", "  My/Kit  "}), "Saved My-Kit to Your kits");
    EXPECT_EQ(identity(), "My-Kit/user/clean");
    EXPECT_EQ(kit("My-Kit").loadFileAsString(), halden::kitToText(p, "My-Kit", kitValues(p)));

    // The same name in other letters replaces the kit, leaving one file under the new spelling.
    setPlain(p, "bd_tune", 33);
    const auto reply = run({"saveAs", "my-kit"});
    EXPECT_EQ(reply["msg"].toString(), "Saved my-kit to Your kits");
    EXPECT_EQ(juce::JSON::toString(reply["mine"], true), R"(["my-kit"])");
    // Counts everything in the folder, so an old spelling or a temporary file left behind would
    // raise the number above one.
    EXPECT_EQ(kits.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 1);
    EXPECT_EQ(kit("my-kit").loadFileAsString(), halden::kitToText(p, "my-kit", kitValues(p)));
}

TEST_F(KitLibraryTest, AFailedSaveLeavesTheKitItWouldReplace) {
    writeKit("Kick", valuesWith("bd_tune", 12));
    const auto before = kit("Kick").loadFileAsString();
    // The new spelling is taken by a folder: the file cannot be moved into place.
    ASSERT_TRUE(kit("kick").createDirectory());
    // The sound now differs from the file on disk, so a kit overwritten despite the failure would
    // be noticed.
    setPlain(p, "bd_tune", 100);

    EXPECT_EQ(msg({"saveAs", "kick"}), "Can't write the kit");
    EXPECT_EQ(kit("Kick").loadFileAsString(), before);
    EXPECT_EQ(identity(), "Classic 8/factory/edited");
    // No temporary file stays behind.
    EXPECT_EQ(kits.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 2);
    // The result is an error text, empty on success. Saving under the existing spelling still
    // works, because the folder blocks only the lower-case path.
    EXPECT_EQ(library->saveKitFile("Kick", kitValues(p)), "");
    EXPECT_EQ(kit("Kick").loadFileAsString(), halden::kitToText(p, "Kick", kitValues(p)));
}

TEST_F(KitLibraryTest, DeletesKitFilesOnlyInsideTheKitFolder) {
    writeKit("Current", kitDefaults(p));
    writeKit("Other", kitDefaults(p));
    // This file lies next to the kit folder, where "../escape" would lead if the name were joined
    // to the path as it stands.
    ASSERT_TRUE(temp.file("escape.kit").replaceWithText("keep"));
    // This is the path an empty name would give once the extension is added.
    ASSERT_TRUE(kits.getChildFile(".kit").replaceWithText("keep"));
    ASSERT_EQ(msg({"load", "user", "Current"}), "Loaded Current");

    // Deleting a kit that is not loaded leaves the current identity alone. The message repeats the
    // name as asked, not the spelling on disk.
    EXPECT_EQ(msg({"delete", "other"}), "Deleted other");
    EXPECT_FALSE(kit("Other").exists());
    EXPECT_EQ(identity(), "Current/user/clean");

    for (const auto* name : {"Other", "../escape", "", " . "})
        EXPECT_EQ(msg({"delete", name}), juce::String("Can't delete ") + name);
    EXPECT_TRUE(temp.file("escape.kit").exists());
    EXPECT_TRUE(kits.getChildFile(".kit").exists());

    // The loaded kit is recognised in any letter case. With its file gone the sound no longer
    // belongs to a kit, so it becomes a custom sound and counts as edited.
    const auto reply = run({"delete", "CURRENT"});
    EXPECT_EQ(reply["msg"].toString(), "Deleted CURRENT");
    EXPECT_EQ(reply["name"].toString(), "Custom");
    EXPECT_EQ(reply["src"].toString(), "custom");
    EXPECT_EQ(reply["edited"], juce::var(true));
    EXPECT_EQ(juce::JSON::toString(reply["mine"], true), "[]");
}

TEST_F(KitLibraryTest, ExportsTheSoundAsItWasWhenTheDialogOpened) {
    ASSERT_EQ(msg({"load", "factory", "Trap Room"}), "Loaded Trap Room");
    // Taken before the dialog opens. The change of bd_tune made while it is open must not reach
    // the file.
    const auto text = halden::kitToText(p, "Trap Room", kitValues(p));
    Replies replies;
    library->run({"export"}, replies.completion());
    // No reply comes yet. The call is answered when the dialog closes.
    EXPECT_EQ(replies.count(), 0);
    ASSERT_TRUE(dialogs->isOpen());
    EXPECT_TRUE(dialogs->last().save);
    EXPECT_EQ(dialogs->last().title, "Export kit");
    EXPECT_EQ(dialogs->last().filter, "*.kit");
    EXPECT_EQ(dialogs->last().start,
              documents.getChildFile("Halden Works").getChildFile("Korvo").getChildFile("Trap Room.kit"));
    EXPECT_TRUE(dialogs->last().start.getParentDirectory().isDirectory());

    setPlain(p, "bd_tune", 1);
    // The chosen name has no extension, so ".kit" is added to it.
    dialogs->choose(temp.file("Chosen"));
    EXPECT_EQ(replies.msg(), "Exported Trap Room");
    EXPECT_EQ(temp.file("Chosen.kit").loadFileAsString(), text);
    EXPECT_EQ(p.kitState().displayName(), "Trap Room");

    struct Case {
        juce::File chosen;
        juce::String msg;
        juce::File written;
    };
    // An extension that is already ".KIT" is kept, and another one is replaced. A missing parent
    // folder is not created, so the write fails. An empty file stands for a cancelled dialog and
    // gives an empty message.
    for (const auto& c :
         {Case{temp.file("Upper.KIT"), "Exported Trap Room", temp.file("Upper.KIT")},
          Case{temp.file("Named.txt"), "Exported Trap Room", temp.file("Named.kit")},
          Case{temp.file("missing").getChildFile("x.kit"), "Can't write the file", {}}, Case{{}, "", {}}}) {
        Replies each;
        library->run({"export"}, each.completion());
        dialogs->choose(c.chosen);
        EXPECT_EQ(each.count(), 1);
        EXPECT_EQ(each.msg(), c.msg) << c.chosen.getFullPathName();
        if (c.written != juce::File()) {
            EXPECT_TRUE(c.written.loadFileAsString().contains("\"name\": \"Trap Room\""));
        }
    }
}

TEST_F(KitLibraryTest, ImportsUnderAFreeNameAndLoadsTheKit) {
    writeKit("kick", kitDefaults(p));
    const auto source = temp.file("Kick.kit");
    auto values = valuesWith("bd_tune", 21);
    // The kit carries no name of its own, so the import has to use the file name "Kick".
    ASSERT_TRUE(source.replaceWithText(halden::kitToText(p, "", values)));

    // "kick" already takes the name in any letter case, so numbering starts at 2. The second round
    // finds "Kick 2" taken as well and moves on to 3.
    for (const auto* expected : {"Kick 2", "Kick 3"}) {
        Replies replies;
        library->run({"import"}, replies.completion());
        ASSERT_TRUE(dialogs->isOpen());
        EXPECT_FALSE(dialogs->last().save);
        EXPECT_EQ(dialogs->last().title, "Import kit");
        EXPECT_EQ(dialogs->last().filter, "*.kit;*.korvopreset");
        EXPECT_EQ(dialogs->last().start, documents);
        dialogs->choose(source);
        EXPECT_EQ(replies.msg(), juce::String("Imported ") + expected);
        EXPECT_EQ(identity(), juce::String(expected) + "/user/clean");
        EXPECT_EQ(plain("bd_tune"), 21.0f);
        EXPECT_TRUE(kit(expected).existsAsFile());
    }
    EXPECT_EQ(library->listUserKits(), juce::StringArray({"kick", "Kick 2", "Kick 3"}));

    // A kit file's own name wins over its file name.
    ASSERT_TRUE(source.replaceWithText(halden::kitToText(p, "Named Inside", values)));
    Replies named;
    library->run({"import"}, named.completion());
    dialogs->choose(source);
    EXPECT_EQ(named.msg(), "Imported Named Inside");
}

TEST_F(KitLibraryTest, ImportsTheKitOfAPresetNamedAfterItsFile) {
    setPlain(p, "sd_tune", 5);
    setPlain(p, "note_map", 1); // not a kit parameter
    const auto preset = temp.file(juce::String("Night Drive") + halden::kPresetExtension);
    ASSERT_TRUE(preset.replaceWithText(halden::presetToText(p)));
    // Taken before the other factory kit is loaded, so the import has to bring these values back
    // by itself.
    const auto wanted = kitValues(p);
    msg({"load", "factory", "Cowbell Fever"});

    Replies replies;
    library->run({"import"}, replies.completion());
    dialogs->choose(preset);
    EXPECT_EQ(replies.msg(), "Imported Night Drive");
    EXPECT_EQ(kitValues(p), wanted);
    EXPECT_EQ(identity(), "Night Drive/user/clean");
}

TEST_F(KitLibraryTest, RefusesAnImportWithoutWritingOrApplyingAnything) {
    ASSERT_TRUE(temp.file("empty.kit").create());
    // One byte more than 1,048,576.
    ASSERT_TRUE(temp.file("huge.kit").replaceWithText(juce::String::repeatedString("x", 1048577)));
    ASSERT_TRUE(temp.file("text.kit").replaceWithText("hello"));
    auto torn = halden::kitToText(p, "Cafe", valuesWith("bd_tune", 9)).toStdString();
    torn.replace(torn.find("Cafe"), 4, "Caf\xc3");
    ASSERT_TRUE(temp.file("torn.kit").replaceWithData(torn.data(), torn.size()));
    ASSERT_TRUE(temp.file("other.kit")
                    .replaceWithText(R"({"format": "halden-kit", "version": 1, "product": "Other", "params": {}})"));
    // Written before the loop but not chosen until after it, since a successful import would break
    // the checks for an empty list and an unchanged kit.
    ASSERT_TRUE(temp.file("  .kit").replaceWithText(halden::kitToText(p, "", valuesWith("bd_tune", 4))));
    ASSERT_EQ(::mkfifo(temp.file("pipe.kit").getFullPathName().toRawUTF8(), 0600), 0);
    struct Case {
        juce::File chosen;
        juce::String msg;
    };
    // Files that cannot be read, are empty or are too large give one message, and readable content
    // that is not a kit gives another. A well-formed kit for another product is refused by that
    // product's name.
    for (const auto& c :
         {Case{temp.file("empty.kit"), "Can't read the file"}, Case{temp.file("huge.kit"), "Can't read the file"},
          Case{temp.file("absent.kit"), "Can't read the file"}, Case{temp.folder(), "Can't read the file"},
          Case{temp.file("pipe.kit"), "Can't read the file"}, Case{temp.file("text.kit"), "Not a kit file"},
          Case{temp.file("torn.kit"), "Not a kit file"},
          Case{temp.file("other.kit"), "This kit is for Other, not Korvo"}, Case{{}, ""}}) {
        const auto before = plainValues(p);
        Replies replies;
        library->run({"import"}, replies.completion());
        dialogs->choose(c.chosen);
        EXPECT_EQ(replies.msg(), c.msg) << c.chosen.getFileName();
        EXPECT_TRUE(changedIds(before, plainValues(p)).isEmpty());
        EXPECT_EQ(identity(), "Classic 8/factory/clean");
        EXPECT_TRUE(library->listUserKits().isEmpty());
    }

    // A file that gives no name makes "Imported kit".
    Replies unnamed;
    library->run({"import"}, unnamed.completion());
    dialogs->choose(temp.file("  .kit"));
    EXPECT_EQ(unnamed.msg(), "Imported Imported kit");
}

TEST_F(KitLibraryTest, ImportNumbersStayWithinTheNameLimit) {
    const juce::String long40 = "A very long kit name that fills forty ch";
    ASSERT_EQ(long40.length(), 40);
    writeKit(long40, kitDefaults(p));
    const auto source = temp.file(long40 + ".kit");
    ASSERT_TRUE(source.replaceWithText(halden::kitToText(p, "", kitDefaults(p))));
    Replies replies;
    library->run({"import"}, replies.completion());
    dialogs->choose(source);
    // The full name is taken, so it is cut to 36 characters before " 2" is added. The result has
    // 38 characters and stays within forty.
    EXPECT_EQ(replies.msg(), "Imported A very long kit name that fills fort 2");
}

TEST_F(KitLibraryTest, ADialogClosingAfterTheLibraryIsGoneDoesNothing) {
    Replies exported, imported;
    library->run({"export"}, exported.completion());
    // The dialog is still open here and reports its choice later, so its callback must notice that
    // the library is gone.
    library.reset();
    dialogs->choose(temp.file("late.kit"));
    EXPECT_EQ(exported.count(), 0);
    EXPECT_FALSE(temp.file("late.kit").exists());

    // Built again on the same processor, so that the import can be tested in the same way as the
    // export.
    library = std::make_unique<halden::KitLibrary>(p, p.kitState(), dialogs, documents);
    ASSERT_TRUE(temp.file("in.kit").replaceWithText(halden::kitToText(p, "In", valuesWith("bd_tune", 3))));
    library->run({"import"}, imported.completion());
    library.reset();
    dialogs->choose(temp.file("in.kit"));
    EXPECT_EQ(imported.count(), 0);
    EXPECT_FALSE(kit("In").exists());
    EXPECT_EQ(identity(), "Classic 8/factory/clean");
}

TEST_F(KitLibraryTest, ASecondDialogAnswersTheFirstAsCancelled) {
    Replies first, second;
    library->run({"export"}, first.completion());
    library->run({"import"}, second.completion());
    // Opening the import dialog closes the export with an empty message, so no call stays
    // unanswered. The cancel below then reaches only the second call.
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(first.msg(), "");
    dialogs->cancel();
    EXPECT_EQ(second.count(), 1);
    EXPECT_EQ(second.msg(), "");
}

} // namespace
} // namespace halden
