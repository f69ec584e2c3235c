#include "SharedFolderCreation.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace halden {
namespace {

using test::TemporaryFolder;

// Jobs of a batch make their stem folders inside one new parent at once:
// every one of them must get its folder, however their steps interleave.
TEST(SharedFolderCreation, SiblingsMadeAtOnceInNewParentsAllSucceed) {
    TemporaryFolder temp;
    constexpr int kThreads = 12;
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        const auto parent = temp.file("round " + juce::String(round)).getChildFile("batch stems").getChildFile("deep");
        std::latch start(kThreads);
        std::atomic<int> made{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                if (makeSharedFolder(parent.getChildFile("loop " + juce::String(t))))
                    made.fetch_add(1);
            });
        for (auto& thread : threads)
            thread.join();
        ASSERT_EQ(made.load(), kThreads) << "round " << round;
        for (int t = 0; t < kThreads; ++t)
            ASSERT_TRUE(parent.getChildFile("loop " + juce::String(t)).isDirectory());
    }
}

TEST(SharedFolderCreation, AFolderThatIsThereOrCannotBeMade) {
    TemporaryFolder temp;
    EXPECT_TRUE(makeSharedFolder(temp.folder()));
    // A file where a parent folder would have to be: refused, and nothing made.
    const auto file = temp.file("a file");
    ASSERT_TRUE(file.replaceWithText("x"));
    EXPECT_FALSE(makeSharedFolder(file.getChildFile("stems").getChildFile("loop")));
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_FALSE(file.getChildFile("stems").exists());
}

} // namespace
} // namespace halden
