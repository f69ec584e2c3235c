// Replacing a file's content through a temporary file beside it.
#include "FileReplace.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

namespace {

using korvo::test::TemporaryFolder;

juce::MemoryBlock bytesOf(const juce::String& text) {
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

TEST(FileReplace, WritesNewAndReplacesExistingFilesWhole) {
    TemporaryFolder temp;
    const auto target = temp.file("out.wav");
    for (const auto& content :
         {juce::String::repeatedString("long content ", 50000), juce::String("short"), juce::String()}) {
        ASSERT_TRUE(halden::replaceFileContent(target, bytesOf(content)));
        EXPECT_EQ(target.loadFileAsString(), content);
        EXPECT_EQ(temp.names(), juce::StringArray("out.wav"));
    }
}

// A write that fails on the way leaves the target as it was and no
// temporary file.
TEST(FileReplace, FailedWriteKeepsTheTarget) {
    TemporaryFolder temp;
    const auto target = temp.file("out.wav");
    ASSERT_TRUE(target.replaceWithText("the old content"));

    const bool replaced = halden::replaceFileContent(target, [](juce::OutputStream& out) {
        out.writeString(juce::String::repeatedString("half written ", 10000));
        return false;
    });

    EXPECT_FALSE(replaced);
    EXPECT_EQ(target.loadFileAsString(), "the old content");
    EXPECT_EQ(temp.names(), juce::StringArray("out.wav"));
}

TEST(FileReplace, RefusesTargetsThatCannotBeFiles) {
    TemporaryFolder temp;
    ASSERT_TRUE(temp.file("folder").createDirectory());
    ASSERT_TRUE(temp.file("plain").replaceWithText("a file, not a folder"));
    for (const auto& target : {temp.file("folder"), temp.file("missing").getChildFile("out.wav"),
                               temp.file("plain").getChildFile("out.wav"), juce::File()}) {
        SCOPED_TRACE(target.getFullPathName().toStdString());
        EXPECT_FALSE(halden::replaceFileContent(target, bytesOf("content")));
        EXPECT_EQ(temp.names(), juce::StringArray({"folder", "plain"}));
        EXPECT_TRUE(temp.file("folder").isDirectory());
    }
}

} // namespace
