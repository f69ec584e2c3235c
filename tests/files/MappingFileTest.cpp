// The mapping kept for new sessions, on disk: written whole and read back,
// refused with its message, and a failed write that leaves the old file.
#include "MappingFile.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

// One entry for each of three input kinds, on channels counted from zero. The tests below search
// the written text for these very values, so a change here must be matched in their strings. Each
// parsed target is dereferenced unchecked, so its name must be one the parser knows.
korvo::MidiLearnMap someMap() {
    korvo::MidiLearnMap map;
    map.learn({0, korvo::LearnInput::controller, 74, *korvo::parseLearnTarget("bd_tune")});
    map.learn({15, korvo::LearnInput::controller14, 7, *korvo::parseLearnTarget("sd_decay")});
    map.learn({3, korvo::LearnInput::note, 36, *korvo::parseLearnTarget("pad_cy")});
    return map;
}

TEST(MappingFile, WrittenWholeAndReadBack) {
    const juce::TemporaryFile folder;
    // Neither the temporary folder nor "settings" inside it exists yet, so the write below
    // succeeds only if it makes both.
    const auto file = folder.getFile().getChildFile("settings").getChildFile(kMappingFileName);
    // None yet: an empty map and nothing to say.
    auto read = readMappingFile(file);
    ASSERT_TRUE(read.map);
    EXPECT_EQ(read.map->count, 0);
    EXPECT_TRUE(read.error.isEmpty());

    EXPECT_EQ(writeMappingFile(file, someMap()), "Saved as the mapping for new sessions");
    read = readMappingFile(file);
    ASSERT_TRUE(read.map);
    EXPECT_TRUE(*read.map == someMap());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.contains("kind=\"mapping\""));
    // Channels are written counted from one: the 15 given in someMap() appears as 16.
    EXPECT_TRUE(text.contains("<MAP target=\"sd_decay\" channel=\"16\" input=\"cc14\" number=\"7\"/>"));
    // The mapping must be the folder's only entry, so a write that left a helper file beside it
    // would fail here.
    EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 1);
    // The folder now has contents, so it is removed recursively rather than left to TemporaryFile,
    // which deletes a single file.
    folder.getFile().deleteRecursively();
}

TEST(MappingFile, RefusedWithItsMessage) {
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const auto good = folder.getFile().getChildFile("good.xml");
    ASSERT_EQ(writeMappingFile(good, someMap()), "Saved as the mapping for new sessions");
    const auto text = good.loadFileAsString();
    // Most cases change one thing in a text known to be good. A replacement that matches nothing
    // leaves the text valid, and the case then fails because a map is read. Channel 17 is one past
    // the last, turning pad_cy into bd_tune gives two entries the same target, and the trailing
    // spaces keep the XML well formed, so only its length can be refused.
    const std::pair<juce::String, const char*> cases[] = {
        {"not xml at all", "Not a Korvo mapping"},
        {text.replace("kind=\"mapping\"", "kind=\"preset\""), "Not a Korvo mapping"},
        {text.replace("product=\"Korvo\"", "product=\"Other\""), "Not a Korvo mapping"},
        {text.replace("format=\"1\"", "format=\"2\""), "Made by a newer Korvo"},
        {text.replace("format=\"1\"", "format=\"0\""), "Damaged mapping"},
        {text.replace("channel=\"16\"", "channel=\"17\""), "Damaged mapping"},
        {text.replace("input=\"cc14\"", "input=\"cc15\""), "Damaged mapping"},
        {text.replace("target=\"pad_cy\"", "target=\"bd_tune\""), "Damaged mapping"},
        {text.replace("</LEARN>", "</LEARN><LEARN/>"), "Damaged mapping"},
        {text.replace("<LEARN>", "<LEARN extra=\"1\">"), "Damaged mapping"},
        {text + juce::String::repeatedString(" ", 70000), "Damaged mapping"},
    };
    for (const auto& [content, message] : cases) {
        const auto file = folder.getFile().getChildFile("bad.xml");
        ASSERT_TRUE(file.replaceWithText(content));
        const auto read = readMappingFile(file);
        EXPECT_FALSE(read.map) << message;
        EXPECT_EQ(read.error, message) << content.substring(0, 200);
    }
    folder.getFile().deleteRecursively();
}

TEST(MappingFile, AFailedWriteSaysSoAndKeepsTheOldFile) {
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    // A folder that cannot be made: its parent is a file.
    const auto blocker = folder.getFile().getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    EXPECT_EQ(writeMappingFile(blocker.getChildFile(kMappingFileName), someMap()), "Can't write the file");
    // A target that is a folder: the old content stays.
    const auto target = folder.getFile().getChildFile(kMappingFileName);
    ASSERT_TRUE(target.createDirectory());
    EXPECT_EQ(writeMappingFile(target, someMap()), "Can't write the file");
    // Shows that the failed write did not remove the folder to put a file in its place.
    EXPECT_TRUE(target.isDirectory());
    folder.getFile().deleteRecursively();
}

} // namespace
} // namespace halden
