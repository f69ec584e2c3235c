// Links reach the desktop's opener as one argument, never through a shell.
#include "LinkOpener.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

using namespace test;

TEST(LinkOpener, TheArgumentArrivesAsItIsWithoutAShell) {
    // "touch" stands in for the opener: it makes a file of exactly the name
    // it is given. Through a shell, each of these would run something else
    // as well, and leave a file named "ran" behind.
    const juce::String tails[] = {"a;touch ran", "b$(touch ran)", "c`touch ran`",
                                  "d&touch ran", "e|touch ran",   "f\ntouch ran"};
    TemporaryFolder folder;
    for (const auto& tail : tails) {
        SCOPED_TRACE(tail.toStdString());
        const auto target = folder.file("link " + tail);
        ASSERT_TRUE(halden::update::launchDetached("touch", target.getFullPathName()));
        EXPECT_TRUE(waitUntil([&] { return target.existsAsFile(); }, 60000));
    }
    // Each file has its whole name, which no shell would have left it:
    // nothing else ran.
    EXPECT_FALSE(folder.file("ran").exists());
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("ran").exists());
}

TEST(LinkOpener, AProgramThatIsNotThereIsReported) {
    EXPECT_FALSE(halden::update::launchDetached("korvo-no-such-opener", "https://haldenworks.com/"));
}

} // namespace
} // namespace halden
