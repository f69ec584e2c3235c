// The editor's panel view when the panel cannot show: with no helper, a
// helper that does not start or ends at once, and a page that does not
// load, the view says what failed in words (never a blank dark panel), with
// real helper processes (small scripts) talking the helper's protocol.
#include "PanelView.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace halden {
namespace {

using namespace test;

// No server listens for this test; the scripts never fetch the page. The address is here to be
// found again in the words the view shows.
constexpr char kUrl[] = "http://127.0.0.1:4321/panel?token=abc";

// Writes a shell script as the helper. Line ends are forced to a plain line feed, because a
// carriage return after /bin/sh would be taken as part of the interpreter's name.
juce::File script(const TemporaryFolder& folder, const juce::String& name, const juce::String& body,
                  bool executable = true) {
    const auto file = folder.file(name);
    EXPECT_TRUE(file.replaceWithText("#!/bin/sh\n" + body + "\n", false, false, "\n"));
    EXPECT_TRUE(file.setExecutePermission(executable));
    return file;
}

// Pixels of the view drawn in another colour than its background.
int drawnPixels(PanelView& view) {
    // The view needs a size before it can be drawn; at scale 1 the picture has 900 * 560 = 504000
    // pixels, and a blank panel would count 0 of them.
    view.setSize(900, 560);
    const auto image = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    const auto background =
        juce::Colour(PanelView::kBackground[0], PanelView::kBackground[1], PanelView::kBackground[2]);
    int drawn = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            drawn += image.getPixelAt(x, y) != background ? 1 : 0;
    return drawn;
}

TEST(PanelView, SaysWhyThePanelCannotShow) {
    TemporaryFolder folder;
    // Neither path is ever created. They are the places said to have been searched, and the
    // message for a missing helper must name both.
    const auto missing = folder.file("bundle/korvo-webview");
    const auto alsoMissing = folder.file("libexec/korvo/korvo-webview");
    struct Case {
        const char* what;
        juce::File helper;
        juce::StringArray says;
    };
    const Case cases[] = {
        {"no helper",
         missing,
         {"view helper, korvo-webview, is missing", missing.getFullPathName(), alsoMissing.getFullPathName(),
          "apt install", kUrl}},
        {"a helper that cannot be run",
         script(folder, "not-executable", "exit 0", false),
         {"view helper did not start", folder.file("not-executable").getFullPathName(), "apt install", kUrl}},
        {"a helper that ends at once",
         script(folder, "ends", "exit 1"),
         {"view helper did not start", folder.file("ends").getFullPathName(), "apt install", kUrl}},
        {"a page that does not load",
         script(folder, "fails", "echo 'plug 0'\necho 'load failed Could not connect: Connection refused'\nread line"),
         {"page did not load: Could not connect: Connection refused", kUrl}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Restarting is no cure for any of these cases, so the callback fails the test if the view
        // asks for it.
        PanelView view(kUrl, [] { FAIL() << "restarted"; }, PanelView::Keys::OnRequest, c.helper,
                       {missing, alsoMissing});
        // The helper's output and its end reach the view through the message loop, so messages are
        // run until the view has words to show.
        ASSERT_TRUE(pumpMessagesUntil([&] { return view.problem().isNotEmpty(); }));
        for (const auto& text : c.says)
            EXPECT_TRUE(view.problem().contains(text)) << view.problem() << "\nlacks: " << text;
        EXPECT_GT(drawnPixels(view), 2000) << "the words are drawn";
    }
}

TEST(PanelView, APanelGivenUpEndsItsHelper) {
    TemporaryFolder folder;
    const auto pidFile = folder.file("pid");
    // The script notes its process number before it reports the failure, so the file is there once
    // the view knows of the problem. The read then keeps it running until the view ends it.
    const auto helper = script(
        folder, "fails", "echo $$ > '" + pidFile.getFullPathName() + "'\necho 'load failed Not found'\nread line");
    PanelView view(kUrl, nullptr, PanelView::Keys::OnRequest, helper, {helper});
    ASSERT_TRUE(pumpMessagesUntil([&] { return view.problem().isNotEmpty(); }));
    const auto pid = pidFile.loadFileAsString().trim().getIntValue();
    // Must be checked before the kill below: process number 0 would mean the test's own process
    // group, which does exist.
    ASSERT_GT(pid, 0);
    // Signal 0 is not delivered; it only asks whether the process exists. One that ended but was
    // not waited for still exists, so the view must also have collected it.
    EXPECT_NE(::kill(pid, 0), 0) << "the helper still runs";
}

TEST(PanelView, AHelperThatRanIsRestartedWhenItsWebContentEnds) {
    TemporaryFolder folder;
    // "loaded" comes first, which makes this a helper that worked and then lost its page. That
    // calls for a restart and not for the words shown to one that never got so far.
    const auto helper = script(folder, "crashes", "echo loaded\necho 'web process ended'\nread line");
    int restarts = 0;
    PanelView view(kUrl, [&] { ++restarts; }, PanelView::Keys::OnRequest, helper, {helper});
    ASSERT_TRUE(pumpMessagesUntil([&] { return restarts == 1; }));
    EXPECT_EQ(view.problem(), "");
    view.showProblem("stopped");
    EXPECT_EQ(view.problem(), "stopped");
    EXPECT_GT(drawnPixels(view), 0);
}

// Each drag asked of the helper hears once whether it started, in order: as
// the helper answers, false at once for a path the protocol cannot carry,
// and false for drags the helper never answered when it ends.
TEST(PanelView, EachDragHearsOnceWhetherItStarted) {
    TemporaryFolder folder;
    const auto asked = folder.file("asked");
    // The script takes one request at a time: it answers the first with 1 and the second with 0,
    // noting both, and on the third it ends without a word.
    const auto helper = script(folder, "drags",
                               "echo 'plug 0'\necho loaded\n"
                               "read -r line; echo \"$line\" >> '" +
                                   asked.getFullPathName() +
                                   "'; echo 'drag 1'\n"
                                   "read -r line; echo \"$line\" >> '" +
                                   asked.getFullPathName() +
                                   "'; echo 'drag 0'\n"
                                   "read -r line; exit 0");
    PanelView view(kUrl, nullptr, PanelView::Keys::OnRequest, helper, {helper});
    ASSERT_TRUE(pumpMessagesUntil([&] { return view.hasLoaded(); }));

    std::vector<int> answers;
    const auto drag = [&](const juce::String& path) {
        view.dragFile(juce::File(path), [&answers](bool started) { answers.push_back(started ? 1 : 0); });
    };
    // The first path has a space, which must reach the helper as it is.
    drag("/tmp/one pattern.mid");
    drag("/tmp/two.mid");
    drag("/tmp/three\nlines.mid");
    EXPECT_EQ(answers, std::vector<int>{0}) << "a path on two lines is refused at once";
    ASSERT_TRUE(pumpMessagesUntil([&] { return answers.size() == 3; }));
    // The refused third drag was answered first, before any message ran; the other two follow in
    // the order they were asked.
    EXPECT_EQ(answers, (std::vector<int>{0, 1, 0}));
    // The path on two lines was never sent; its second line would have reached the helper as a
    // command of its own.
    EXPECT_EQ(asked.loadFileAsString(), "drag /tmp/one pattern.mid\ndrag /tmp/two.mid\n");

    drag("/tmp/four.mid");
    ASSERT_TRUE(pumpMessagesUntil([&] { return answers.size() == 4; }));
    EXPECT_EQ(answers.back(), 0) << "the helper ended without answering";
    drag("/tmp/five.mid");
    // Checked without running messages, so a view that has no helper left must answer within the
    // call itself.
    EXPECT_EQ(answers, (std::vector<int>{0, 1, 0, 0, 0})) << "no helper, no drag";
}

} // namespace
} // namespace halden
