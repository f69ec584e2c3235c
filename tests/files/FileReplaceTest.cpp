// Replacing a file's content through a temporary file beside it.
#include "FileReplace.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace halden {
namespace {

using halden::test::TemporaryFolder;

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

namespace {

// Links are followed: the file they name is replaced and the link stays a
// link, also through a chain and when the named file does not exist yet.
TEST(FileReplace, FollowsSymbolicLinksToTheirTarget) {
    TemporaryFolder temp;
    const auto real = temp.file("real.kit");
    ASSERT_TRUE(real.replaceWithText("old"));
    ASSERT_TRUE(real.createSymbolicLink(temp.file("link.kit"), false));
    ASSERT_TRUE(temp.file("link.kit").createSymbolicLink(temp.file("chain.kit"), false));
    ASSERT_TRUE(temp.file("later.kit").createSymbolicLink(temp.file("dangling.kit"), false));

    for (const char* name : {"link.kit", "chain.kit"}) {
        ASSERT_TRUE(halden::replaceFileContent(temp.file(name), bytesOf(name))) << name;
        EXPECT_EQ(real.loadFileAsString(), name);
        EXPECT_TRUE(temp.file(name).isSymbolicLink()) << name;
    }
    ASSERT_TRUE(halden::replaceFileContent(temp.file("dangling.kit"), bytesOf("new")));
    EXPECT_EQ(temp.file("later.kit").loadFileAsString(), "new");
    EXPECT_TRUE(temp.file("dangling.kit").isSymbolicLink());

    // A loop of links is refused.
    ASSERT_TRUE(temp.file("b").createSymbolicLink(temp.file("a"), false));
    ASSERT_TRUE(temp.file("a").createSymbolicLink(temp.file("b"), false));
    EXPECT_FALSE(halden::replaceFileContent(temp.file("a"), bytesOf("x")));

    // So is a link to a name that is not valid UTF-8: read as text it would
    // name another file. Nothing is written anywhere.
    const auto before = temp.names();
    ASSERT_EQ(::symlink("odd\xff\xfe.kit", temp.file("bytes.kit").getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE(halden::replaceFileContent(temp.file("bytes.kit"), bytesOf("x")));
    EXPECT_TRUE(temp.file("bytes.kit").isSymbolicLink());
    EXPECT_EQ(temp.names().size(), before.size() + 1);
}

// A pipe is written into, not replaced by a file; a device that refuses the
// bytes reports failure and stays the device it was.
TEST(FileReplace, WritesIntoPipesAndDevicesInPlace) {
    TemporaryFolder temp;
    const auto fifo = temp.file("loop.wav");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    juce::MemoryBlock received;
    std::thread reader([&] { fifo.loadFileAsData(received); });
    const auto content = juce::String::repeatedString("through the pipe ", 20000);
    EXPECT_TRUE(halden::replaceFileContent(fifo, bytesOf(content)));
    reader.join();
    EXPECT_EQ(received.toString(), content);
    struct stat status {};
    ASSERT_EQ(::stat(fifo.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    EXPECT_FALSE(halden::replaceFileContent(juce::File("/dev/full"), bytesOf("no room")));
    ASSERT_EQ(::stat("/dev/full", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_TRUE(halden::replaceFileContent(juce::File("/dev/null"), bytesOf("gone")));
    EXPECT_FALSE(halden::replaceFileContent(temp.folder(), bytesOf("a folder")));
}

// What saves killed on the way left beside the target: hidden temporary
// files, some old, one still held by a running save, and files that only
// look like them.
TEST(FileReplace, RemovesStaleTemporariesThatNoRunningSaveHolds) {
    TemporaryFolder temp;
    const auto target = temp.file("Fault.kit");
    ASSERT_TRUE(target.replaceWithText("old"));
    const auto twoMinutesAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes(2);
    const auto leave = [&](const juce::String& name, bool old) {
        const auto file = temp.file(name);
        EXPECT_TRUE(file.replaceWithText("half"));
        if (old) {
            EXPECT_TRUE(file.setLastModificationTime(twoMinutesAgo));
        }
        return file;
    };
    struct Case {
        const char* name;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        {".Fault.kit.1a2b3c4d5e6f7081.part", true, true}, // a killed save of this file
        {".Loop.wav.ff.part", true, true},                // of another file of the folder
        {".Fault.kit.abc.part", false, false},            // younger than a minute
        {"notes.part", true, false},                      // not hidden
        {".notes.part", true, false},                     // no random part
        {".Fault.kit.ABC.part", true, false},             // not as the saves write it
        {".Fault.kit.1a2b3c4d5e6f70819.part", true, false},
    };
    for (const auto& c : cases)
        leave(c.name, c.old);
    // Held by a save still running, however old.
    const auto held = leave(".Fault.kit.beef.part", true);
    const int holder = ::open(held.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    // A folder and a link under such names, and the link's target.
    ASSERT_TRUE(temp.file(".Folder.ab.part").createDirectory());
    const auto linked = temp.file("linked.txt");
    ASSERT_TRUE(linked.replaceWithText("keep"));
    ASSERT_EQ(::symlink(linked.getFullPathName().toRawUTF8(), temp.file(".Link.ab.part").getFullPathName().toRawUTF8()),
              0);

    ASSERT_TRUE(halden::replaceFileContent(target, bytesOf("new")));
    for (const auto& c : cases)
        EXPECT_EQ(temp.file(c.name).exists(), !c.removed) << c.name;
    EXPECT_TRUE(held.existsAsFile());
    EXPECT_TRUE(temp.file(".Folder.ab.part").isDirectory());
    EXPECT_EQ(linked.loadFileAsString(), "keep");
    EXPECT_EQ(target.loadFileAsString(), "new");

    // Once its save has ended, the next save removes it.
    ::close(holder);
    ASSERT_TRUE(halden::replaceFileContent(target, bytesOf("newer")));
    EXPECT_FALSE(held.exists());
}

} // namespace
} // namespace halden
