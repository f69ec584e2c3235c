// The application's settings file: read as the framework's properties file
// wrote it, each change stored at once, and under faults on disk the last
// good version whole, with nothing left beside it.
#include "StoredSettings.h"
#include "DiskFaultSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace halden {
namespace {

using namespace test;
using halden::StoredSettings;

// The test compares the rate as text, so a rewrite that turned 48000.0 into 48000 would fail.
const char kAudioSetup[] = R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="hw:1" audioDeviceRate="48000.0"/>)";

// What a settings file read afresh holds.
juce::String storedValue(const juce::File& file, const char* key) { return StoredSettings(file).getValue(key); }

TEST(StoredSettings, ReadsWhatTheFrameworkWroteAndStoresEachChangeAtOnce) {
    TemporaryFolder temp;
    const auto file = temp.file("Korvo.settings");
    {
        // As the application's settings were written before: the framework's
        // properties file, an XML value stored as an element.
        juce::PropertiesFile::Options options;
        juce::PropertiesFile old(file, options);
        // The parsed element is a temporary that lives to the end of this statement; setValue
        // turns it into text before returning and keeps no pointer to it.
        old.setValue("audioSetup", juce::parseXML(kAudioSetup).get());
        old.setValue("filterState", "AAAA");
        ASSERT_TRUE(old.save());
    }
    StoredSettings settings(file);
    ASSERT_NE(settings.getXmlValue("audioSetup"), nullptr);
    EXPECT_EQ(settings.getXmlValue("audioSetup")->getStringAttribute("audioOutputDeviceName"), "hw:1");
    EXPECT_EQ(settings.getValue("filterState"), "AAAA");

    settings.setValue("shouldMuteInput", true);
    EXPECT_TRUE(settings.isSaved());
    // A second object reads the file, so the value comes from disk and not from the memory of
    // settings; true is stored as 1.
    EXPECT_TRUE(storedValue(file, "shouldMuteInput") == "1");
    settings.removeValue("filterState");
    EXPECT_FALSE(StoredSettings(file).containsKey("filterState"));
    // This value was loaded but never set through settings, so it shows that storing other keys
    // writes back the whole set.
    EXPECT_EQ(StoredSettings(file).getXmlValue("audioSetup")->getStringAttribute("audioDeviceRate"), "48000.0");
    EXPECT_EQ(temp.names(), juce::StringArray("Korvo.settings"));
}

TEST(StoredSettings, NoFileOrAnUnreadableOneIsEmptyAndTheFirstChangeWritesIt) {
    TemporaryFolder temp;
    // A null content creates no file, and that case runs first, before a later one creates the
    // folder "sub".
    const std::pair<const char*, const char*> cases[] = {
        {"no file", nullptr},
        {"not XML", "\x01\x02 not settings"},
        {"cut short", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\" val="},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        const auto file = temp.file(juce::String("sub/") + what + ".settings");
        if (content != nullptr) {
            file.getParentDirectory().createDirectory();
            file.replaceWithText(content);
        }
        StoredSettings settings(file);
        EXPECT_EQ(settings.getAllProperties().size(), 0);
        settings.setValue("lastStateFile", "/home/k/loop.korvostate");
        EXPECT_EQ(storedValue(file, "lastStateFile"), "/home/k/loop.korvostate");
    }
}

TEST(StoredSettings, AChangeThatCannotBeStoredLeavesTheOldFileAndIsTriedAgain) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full disk" : "read-only folder");
        FaultyDisk disk;
        const auto file = disk.file("Korvo.settings");
        StoredSettings settings(file);
        settings.setValue("filterState", "old");
        const auto old = bytesIn(file);
        // The fault comes after "old" is stored, so there is a good version to lose. GTEST_SKIP
        // leaves the whole test, not just this round.
        if (!(full ? disk.fill() : disk.makeReadOnly()))
            GTEST_SKIP() << disk.reason();
        // Listed with the fault in place, so the file that fills the disk counts in both listings
        // and a leftover of the failed save stands out.
        const auto before = disk.names();

        settings.setValue("filterState", juce::String::repeatedString("new", 20000));
        EXPECT_FALSE(settings.isSaved());
        EXPECT_FALSE(settings.saveIfNeeded());
        EXPECT_EQ(bytesIn(file), old);
        EXPECT_EQ(disk.names(), before);
        EXPECT_EQ(storedValue(file, "filterState"), "old");
        // The program goes on with the change in hand.
        EXPECT_TRUE(settings.getValue("filterState").startsWith("newnew"));

        // No value is set again after space is freed, so what reaches the file is the text kept in
        // memory since the failed save.
        if (full) {
            disk.file("filler").deleteFile();
            EXPECT_TRUE(settings.saveIfNeeded());
            EXPECT_TRUE(storedValue(file, "filterState").startsWith("newnew"));
        }
    }
}

TEST(StoredSettings, ASaveKilledAtAnyMomentLeavesOneWholeVersion) {
    TemporaryFolder temp;
    const auto file = temp.file("Korvo.settings");
    // A version is on disk before the first fork, so the key must be found even if the child dies
    // before its first save.
    StoredSettings(file).setValue("version", 0);
    for (const int delayMs : {1, 3, 7, 13, 29}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            StoredSettings settings(file);
            // The loop has no end, so the child can't run on into the rest of the test; the signal
            // ends it.
            for (int version = 1;; ++version) {
                // The padding grows from 1 to 4999 characters and is empty at version 5000, so
                // successive files differ in length.
                settings.setValue("padding", juce::String::repeatedString("x", version % 5000));
                settings.setValue("version", version);
            }
        }
        juce::Thread::sleep(delayMs);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child has been reaped by now, so nothing is still writing when the file is read. A
        // torn file would read as empty and lack the key.
        EXPECT_TRUE(WIFSIGNALED(status));

        // Whole and readable; what the kill left is hidden.
        EXPECT_TRUE(StoredSettings(file).containsKey("version")) << delayMs;
        for (const auto& name : temp.names())
            EXPECT_TRUE(name == "Korvo.settings" || name.startsWithChar('.')) << name;
    }
}

} // namespace
} // namespace halden
