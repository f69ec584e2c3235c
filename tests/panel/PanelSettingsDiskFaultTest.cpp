// The panel settings file under faults on disk: a full disk, a read-only
// folder and a save killed at any moment leave the old settings whole and
// readable; a "ui:" change that could not be stored is not taken.
#include "DiskFaultSupport.h"
#include "PanelController.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace halden {
namespace {

using namespace test;
using halden::PanelController;

// Skin and startLast are the opposite of what the test asks for later, so a change wrongly taken
// would show in either. "mine" stands for a key the panel does not know.
const char kStored[] = R"({"skin": "section9", "startLast": false, "mine": 3})";

void storeSettings(const juce::File& file, const char* json) {
    ASSERT_TRUE(halden::PanelSettings(false, file).save(juce::JSON::parse(json)));
}

TEST(PanelSettingsDiskFaults, AChangeThatCannotBeStoredKeepsTheOldSettings) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full disk" : "read-only folder");
        FaultyDisk disk;
        const auto file = disk.file("UI.settings");
        storeSettings(file, kStored);
        const auto old = bytesIn(file);
        if (!(full ? disk.fill() : disk.makeReadOnly()))
            GTEST_SKIP() << disk.reason();
        // Listed after the fault is set up, so that what filling the disk adds is not mistaken for
        // something a failed save left behind.
        const auto before = disk.names();

        auto p = makePlugin();
        PanelController::Options options;
        options.settings = halden::PanelSettings(false, file);
        halden::PanelController controller(
            *p, {}, [](PanelController::PageId, const juce::String&, const juce::var&, bool) { return true; },
            std::move(options));
        controller.call(1, "appAction", {R"(ui:{"skin": "trinitron", "startLast": true})"}, [](const juce::var&) {});

        // The bytes are compared, not the parsed values, so even a rewrite with the same meaning
        // would fail.
        EXPECT_EQ(bytesIn(file), old);
        EXPECT_EQ(disk.names(), before);
        // The controller's own copy must match the disk: a skin that could not be stored must not
        // show as chosen.
        EXPECT_EQ(controller.uiObject()["skin"].toString(), "section9");
        EXPECT_FALSE(controller.startLast());
        EXPECT_EQ(static_cast<int>(halden::PanelSettings(false, file).load()["mine"]), 3);
    }
}

TEST(PanelSettingsDiskFaults, ASaveKilledAtAnyMomentLeavesOneWholeVersion) {
    TemporaryFolder temp;
    const auto file = temp.file("UI.settings");
    // A whole version is there before the first child starts, so a kill before its first save is
    // done still leaves something to read.
    storeSettings(file, R"({"version": 0})");
    // Uneven delays, so that the kills fall at different points of a save.
    for (const int delayMs : {1, 3, 7, 13, 29}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const halden::PanelSettings settings(false, file);
            // The child has no way out of this loop, so it never returns into the test runner;
            // only the kill ends it.
            for (int version = 1;; ++version) {
                auto* object = new juce::DynamicObject();
                object->setProperty("version", version);
                // The length grows by one with each version and starts again at 0 at 5000, so old
                // and new files differ in size and a mix of two would not parse.
                object->setProperty("padding", juce::String::repeatedString("x", version % 5000));
                settings.save(juce::var(object));
            }
        }
        juce::Thread::sleep(delayMs);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Ended by the signal and not by itself, so it was still saving when the kill came.
        EXPECT_TRUE(WIFSIGNALED(status));

        // Whole and readable; what the kill left is hidden.
        EXPECT_TRUE(halden::PanelSettings(false, file).load().hasProperty("version")) << delayMs;
        // A half-written file may stay behind, but only under a name that begins with a dot.
        for (const auto& name : temp.names())
            EXPECT_TRUE(name == "UI.settings" || name.startsWithChar('.')) << name;
    }
}

} // namespace
} // namespace halden
