// The update checker's thread against a real loopback service: when it
// asks, what it accepts, that every failure is silent, and how it stops.
#include "ProductIdentity.h"
#include "UpdateTestSupport.h"
#include "VersionOrder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace halden {
namespace {

using namespace test;
using halden::UpdateChecker;

// The bound of every wait for the checker: it only matters when the awaited
// thing never happens, however slow the build and busy the machine.
constexpr int kDeadlineMs = 60000;

// Each test gets a fresh fixture, so its service starts with no recorded requests and its folder
// without a settings file. Checkers are made inside the test bodies and therefore stop before the
// service, the folder and the list of opened links that they use are destroyed.
class UpdateCheck : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { bypassProxiesForLoopback(); }

    halden::update::Options options(const std::string& path) {
        return testOptions(server.address(juce::String(path)), settingsFile(), opened);
    }
    juce::File settingsFile() const { return folder.file("Update.settings"); }

    // Runs one checker's whole pass.
    struct Outcome {
        juce::String version, link;
        int changeCount = 0;
        bool finished = false;
    };
    // The values are read even when the wait ran out, so callers have to assert `finished` before
    // they trust the rest. The checker is destroyed on return, and its thread with it.
    Outcome runOnce(const halden::update::Options& options, int timeoutMs = kDeadlineMs) {
        UpdateChecker checker(options);
        Outcome outcome;
        outcome.finished = waitUntil([&] { return checker.hasFinished(); }, timeoutMs);
        std::tie(outcome.version, outcome.link) = checker.latest();
        outcome.changeCount = checker.changeCount();
        return outcome;
    }

    TemporaryFolder folder;
    LoopbackHttpServer server;
    OpenedLinks opened;
};

// The limit is 86400 seconds. The case just past it uses 86401, while the one below it uses 86000:
// the 400 seconds in between keep a slow machine from letting the check become due while the case
// runs. A stored time that is unreadable or in the future counts as due, so a wrong clock can't
// silence the check for long.
TEST_F(UpdateCheck, AsksWhenTheLastCheckIsMissingInTheFutureOrOlderThanADay) {
    struct Case {
        const char* name;
        // A function and not a value, so the clock is read when the case runs and not when the
        // table is built; earlier cases may have taken seconds.
        std::function<juce::String()> lastCheck;
        bool asks;
    };
    const Case cases[] = {
        {"missing", [] { return juce::String(); }, true},
        {"not a number", [] { return juce::String("yesterday"); }, true},
        {"zero", [] { return juce::String("0"); }, true},
        {"in the future", [] { return juce::String(nowSeconds() + 3600); }, true},
        {"a day and a second ago", [] { return juce::String(nowSeconds() - 86401); }, true},
        {"a minute ago", [] { return juce::String(nowSeconds() - 60); }, false},
        {"almost a day ago", [] { return juce::String(nowSeconds() - 86000); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder caseFolder;
        const auto file = caseFolder.file("Update.settings");
        const auto stored = c.lastCheck();
        writeStored(file, {stored, "", "", ""});
        // A service for each case, so that an empty request list speaks about this case alone.
        LoopbackHttpServer service;
        service.answerJson("/check", answerJson("1.4.8", kDownloadLink));

        // Taken before the checker exists. The stored time has to lie between this moment and the
        // moment of the comparison, which holds at any speed of the machine.
        const auto before = nowSeconds();
        UpdateChecker checker(testOptions(service.address("/check"), file, opened));
        ASSERT_TRUE(waitUntil([&] { return checker.hasFinished(); }, kDeadlineMs));

        EXPECT_EQ(!service.requests().empty(), c.asks);
        // The settings file was written without a version, so a notice can come just from the
        // service's answer.
        EXPECT_EQ(checker.latest().first, c.asks ? "1.4.8" : "");
        const auto after = readStored(file);
        if (c.asks) {
            // The time of this check, stored before asking.
            EXPECT_GE(after.lastCheck.getLargeIntValue(), before);
            EXPECT_LE(after.lastCheck.getLargeIntValue(), nowSeconds());
        } else {
            // A check that isn't due must leave the stored time as it was; renewing it at each
            // start would put the next check off again and again.
            EXPECT_EQ(after.lastCheck, stored);
        }
    }
}

TEST_F(UpdateCheck, TheTimeIsStoredBeforeAskingSoAFailedCheckAlsoWaitsADay) {
    // The last value is neverAnswer: the request is recorded and then stays open until the service
    // or the checker stops.
    server.answer("/slow", {200, "", "", true});
    const auto before = nowSeconds();
    UpdateChecker checker(options("/slow"));
    // Waits for the request and not for the checker to finish, because the point is what the file
    // holds while the answer is still outstanding.
    ASSERT_TRUE(waitUntil([&] { return !server.requests().empty(); }, kDeadlineMs));
    // While the service has not answered yet, the time is already there.
    EXPECT_GE(readStored(settingsFile()).lastCheck.getLargeIntValue(), before);
}

TEST_F(UpdateCheck, OneGetRequestWithTheHeaderLineAndNoBody) {
    server.answerJson("/check", answerJson("1.4.8", kDownloadLink));
    ASSERT_TRUE(runOnce(options("/check?v=1.4.7")).finished);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().method, "GET");
    EXPECT_EQ(requests.front().target, "/check?v=1.4.7");
    // The line end is part of the search, so a header that merely begins with the expected text
    // doesn't pass.
    EXPECT_NE(requests.front().head.find(std::string(halden::update::kRequestHeader) + "\r\n"), std::string::npos);
    // A request with a body would have to announce its length, so the absence of this header
    // stands for the absence of a body.
    EXPECT_EQ(requests.front().head.find("Content-Length"), std::string::npos);
}

TEST_F(UpdateCheck, AValidAnswerSetsOrClearsTheNoticeAndIsRemembered) {
    // kTrustedPrefix has 24 characters, so 487 more make 511, the longest link accepted. The next
    // test uses 488 more, which makes 512 and is refused.
    const juce::String link511 = kTrustedPrefix + juce::String::repeatedString("a", 511 - 24);
    // "1.4.8." has 6 characters and 26 zeros make it 32, the longest version accepted. The zeros
    // form a fourth part of value 0, so it still counts as newer than 1.4.7.
    const juce::String version32 = "1.4.8." + juce::String::repeatedString("0", 26);
    struct Case {
        const char* name;
        // Written in the order last check, version, link, switch. The last check is empty in each
        // case here, which makes the check due.
        StoredUpdate earlier; // what an earlier check left
        std::string answer;   // what the service says now
        juce::String version; // the notice afterwards
        juce::String link;
    };
    const Case cases[] = {
        {"1.4.8 sets it", {}, answerJson("1.4.8", kDownloadLink), "1.4.8", kDownloadLink},
        {"1.4.7 clears an earlier one", {"", "1.4.8", kDownloadLink, ""}, answerJson("1.4.7", kDownloadLink), "", ""},
        {"an older one clears it", {"", "1.4.8", kDownloadLink, ""}, answerJson("1.3", kDownloadLink), "", ""},
        {"1.5 is trimmed", {}, answerJson("  1.5 ", kDownloadLink), "1.5", kDownloadLink},
        {"the link is trimmed",
         {},
         answerJson("1.5", juce::String("\t") + kDownloadLink + " \n"),
         "1.5",
         kDownloadLink},
        {"32 characters", {}, answerJson(version32, kDownloadLink), version32, kDownloadLink},
        {"a link of 511 characters", {}, answerJson("1.5", link511), "1.5", link511},
        {"1.4.10 replaces 1.4.8",
         {"", "1.4.8", kDownloadLink, ""},
         answerJson("1.4.10", kDownloadLink + juce::String("0")),
         "1.4.10",
         kDownloadLink + juce::String("0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder caseFolder;
        const auto file = caseFolder.file("Update.settings");
        writeStored(file, c.earlier);
        // The service is shared by the cases; this replaces the answer of the case before and has
        // to come before the checker starts.
        server.answerJson("/check", c.answer);

        UpdateChecker checker(testOptions(server.address("/check"), file, opened));
        ASSERT_TRUE(waitUntil([&] { return checker.hasFinished(); }, kDeadlineMs));
        EXPECT_EQ(checker.latest().first, c.version);
        EXPECT_EQ(checker.latest().second, c.link);
        // Remembered as given, trimmed, whether newer or not.
        const auto stored = readStored(file);
        // The expected pair is read from the answer itself, because it can differ from the notice.
        // In the 1.4.7 case the notice is empty, yet the file must hold "1.4.7" and its link.
        const auto given = juce::JSON::parse(juce::String(c.answer))[halden::update::kAnswerProduct];
        EXPECT_EQ(stored.version, given[halden::update::kAnswerVersion].toString().trim());
        EXPECT_EQ(stored.link, given[halden::update::kAnswerLink].toString().trim());
    }
}

TEST_F(UpdateCheck, AnAnswerThatFailsAnyCheckChangesNothing) {
    const juce::String link512 = kTrustedPrefix + juce::String::repeatedString("a", 512 - 24);
    // A whole valid answer padded with white space: still valid JSON if it
    // were cut at the limit.
    auto oversized = answerJson("1.5", kDownloadLink);
    // 70,000 has to stay above kMaxAnswerBytes. Below it, this would be an ordinary valid answer
    // and the two cases that use it would fail.
    oversized.resize(70000, ' ');
    const std::string valid = answerJson("1.5", kDownloadLink);
    struct Case {
        const char* name;
        std::string path;
        LoopbackHttpServer::Reply reply;
    };
    // Most answers offer 1.5, which is newer than the 1.4.8 already stored, so accepting one by
    // mistake would show up as a changed notice. The error statuses carry the valid answer for the
    // same reason: only the status can get them refused. The oversized answer comes twice, because
    // without a length the checker can't refuse it by its header and has to count what it reads.
    const Case cases[] = {
        {"status 404", "/check", {404, valid, {}, false}},
        {"status 500", "/check", {500, valid, {}, false}},
        {"70,000 bytes", "/check", {200, oversized, {}, false}},
        {"70,000 bytes without a length", "/check", {200, oversized, {}, false, false}},
        {"never answers", "/check", {200, {}, {}, true}},
        {"a redirect loop", "/check", {302, {}, "Location: /check\r\n", false}},
        {"three redirects", "/check", {302, {}, "Location: /r1\r\n", false}},
        {"no Korvo member",
         "/check",
         {200, R"({"Other": {"version": "1.5", "link": "https://haldenworks.com/x"}})", {}, false}},
        {"Korvo is no object", "/check", {200, R"({"Korvo": "1.5"})", {}, false}},
        {"a JSON array", "/check", {200, "[" + valid + "]", {}, false}},
        {"not JSON", "/check", {200, "version=1.5", {}, false}},
        {"empty", "/check", {200, "", {}, false}},
        {"not UTF-8", "/check", {200, "{\"Korvo\": {\"version\": \"1.5\", \"link\": \"\xff\"}}", {}, false}},
        {"a version with letters", "/check", {200, answerJson("1.5a", kDownloadLink), {}, false}},
        {"a version of 33 characters",
         "/check",
         {200, answerJson("1.5." + juce::String::repeatedString("0", 29), kDownloadLink), {}, false}},
        {"an empty version", "/check", {200, answerJson("", kDownloadLink), {}, false}},
        {"a version as a number",
         "/check",
         {200, R"({"Korvo": {"version": 1.5, "link": "https://haldenworks.com/x"}})", {}, false}},
        {"a link of 512 characters", "/check", {200, answerJson("1.5", link512), {}, false}},
        {"a link with a space",
         "/check",
         {200, answerJson("1.5", kTrustedPrefix + juce::String("korvo 1.5")), {}, false}},
        {"a link elsewhere", "/check", {200, answerJson("1.5", "https://example.org/korvo"), {}, false}},
        {"a link to a longer host name",
         "/check",
         {200, answerJson("1.5", "https://haldenworks.com.example.org/korvo"), {}, false}},
        {"a link with a quote",
         "/check",
         {200, answerJson("1.5", kTrustedPrefix + juce::String("a\"onload=x")), {}, false}},
        {"no service at all", "/closed", {}},
    };
    // "/check" -> "/r1" -> "/r2" -> "/answer".
    server.redirect("/r1", "/r2");
    server.redirect("/r2", "/answer");
    // A valid answer waits at the end of the chain. From "/check" it is three redirects away, so a
    // checker that followed one too many would reach it and show 1.5.
    server.answerJson("/answer", valid);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder caseFolder;
        const auto file = caseFolder.file("Update.settings");
        // A notice from an earlier run, with the check due again.
        writeStored(file, {"", "1.4.8", kDownloadLink, ""});
        server.answer("/check", c.reply);
        auto options = testOptions(server.address(juce::String(c.path)), file, opened);
        if (c.path == "/closed") {
            // A port that nothing listens on any more.
            LoopbackHttpServer gone;
            // `gone` closes its port at the end of this block, before the checker is made, so the
            // connection finds nobody there.
            options.address = gone.address("/check");
        }

        const auto started = std::chrono::steady_clock::now();
        UpdateChecker checker(options);
        ASSERT_TRUE(waitUntil([&] { return checker.hasFinished(); }, kDeadlineMs));
        // Bounded by the test's one-second timeout, not by the service.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));

        EXPECT_EQ(checker.latest().first, "1.4.8");
        EXPECT_EQ(checker.latest().second, kDownloadLink);
        EXPECT_EQ(checker.changeCount(), 1); // the earlier notice shown, nothing after
        const auto stored = readStored(file);
        EXPECT_EQ(stored.version, "1.4.8");
        EXPECT_EQ(stored.link, kDownloadLink);
        // The time is stored after a failure as well, so a service that is down isn't asked again
        // at each start.
        EXPECT_TRUE(stored.lastCheck.isNotEmpty());
    }
}

TEST_F(UpdateCheck, AtMostTwoRedirectsAreFollowed) {
    server.redirect("/one", "/two");
    server.redirect("/two", "/answer");
    server.answerJson("/answer", answerJson("1.4.8", kDownloadLink));
    const auto outcome = runOnce(options("/one"));
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.version, "1.4.8");
    // The requests are "/one", "/two" and "/answer": two redirects and the answer, the most that
    // is followed. The third redirect is refused in the test above.
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(UpdateCheck, AnAnswerOfExactlyTheLimitIsRead) {
    auto padded = answerJson("1.4.8", kDownloadLink);
    padded.resize(halden::update::kMaxAnswerBytes, ' ');
    // The last false leaves out the length, so the reader meets the limit while reading. With
    // exactly kMaxAnswerBytes the answer is whole and must be accepted; a limit that was off by
    // one would refuse it here.
    server.answer("/check", {200, padded, {}, false, false});
    const auto outcome = runOnce(options("/check"));
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.version, "1.4.8");
}

TEST_F(UpdateCheck, ANoticeLearnedBeforeShowsWithoutAsking) {
    // The last check was a minute ago, so nothing is due and the notice can come just from the
    // file.
    writeStored(settingsFile(), {juce::String(nowSeconds() - 60), "1.4.8", kDownloadLink, ""});
    const auto outcome = runOnce(options("/check"));
    ASSERT_TRUE(outcome.finished);
    // The service records requests for unknown paths too, so this holds although "/check" was
    // given no answer.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(outcome.version, "1.4.8");
    EXPECT_EQ(outcome.link, kDownloadLink);
    // Showing the stored notice counts as one change, which is how a reader of changeCount()
    // learns of it.
    EXPECT_EQ(outcome.changeCount, 1);
}

TEST_F(UpdateCheck, WhatTheSettingsFileHoldsPassesTheAnswersChecks) {
    struct Case {
        const char* name;
        juce::String version, link;
    };
    const Case cases[] = {
        {"markup in the version", "1.5<b>", kDownloadLink},
        {"a link elsewhere", "1.5", "https://example.org/korvo"},
        {"a link with a space", "1.5", kTrustedPrefix + juce::String("a b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder caseFolder;
        const auto file = caseFolder.file("Update.settings");
        // With the check not due, no answer can replace the stored pair, so an empty version below
        // means that the pair was refused as it was read.
        writeStored(file, {juce::String(nowSeconds() - 60), c.version, c.link, ""});
        UpdateChecker checker(testOptions(server.address("/check"), file, opened));
        ASSERT_TRUE(waitUntil([&] { return checker.hasFinished(); }, kDeadlineMs));
        EXPECT_EQ(checker.latest().first, "");
        // Zero, and not two: the refused pair was not shown for a moment and then taken back.
        EXPECT_EQ(checker.changeCount(), 0);
    }
}

TEST_F(UpdateCheck, TurnedOffItNeitherAsksNorReadsTheFile) {
    server.answerJson("/check", answerJson("1.4.8", kDownloadLink));
    struct Case {
        const char* name;
        bool enabled;
        juce::String fileSwitch;
    };
    const Case cases[] = {
        {"by the options", false, ""},     {"by the file: 0", true, "0"},   {"by the file: false", true, "false"},
        {"by the file: off", true, "off"}, {"by the file: no", true, "no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder caseFolder;
        const auto file = caseFolder.file("Update.settings");
        // Everything here would show if the switch were ignored: the stored 1.4.9 would become the
        // notice, and the empty last check would lead to a request and a stored time.
        writeStored(file, {"", "1.4.9", kDownloadLink, c.fileSwitch});
        auto options = testOptions(server.address("/check"), file, opened);
        options.enabled = c.enabled;
        UpdateChecker checker(options);
        ASSERT_TRUE(waitUntil([&] { return checker.hasFinished(); }, kDeadlineMs));
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(checker.latest().first, "");
        EXPECT_TRUE(readStored(file).lastCheck.isEmpty());
    }
}

TEST_F(UpdateCheck, StoppingDuringTheWaitEndsAtOnceWithoutAnyWork) {
    server.answerJson("/check", answerJson("1.4.8", kDownloadLink));
    auto settings = options("/check");
    // The program's real delay of 4000 ms takes the place of the test's own, so that the stop
    // falls inside the wait.
    settings.startDelayMs = halden::update::kStartDelayMs;
    const auto started = std::chrono::steady_clock::now();
    {
        UpdateChecker checker(settings);
        // Gives the thread time to start and reach its wait. The 50 ms are part of the measured
        // time, and the bound of 1500 ms is still far below the delay.
        juce::Thread::sleep(50);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    // The thread has ended, and a checker stores the time before it asks
    // (TheTimeIsStoredBeforeAsking...): no settings file, nothing asked.
    EXPECT_FALSE(settingsFile().exists());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateCheck, StoppingDuringARequestCancelsItWellWithinTheStopWait) {
    server.answer("/check", {200, {}, {}, true});
    auto settings = options("/check");
    // The real timeout of 6000 ms. With a short one the request could end by itself within the
    // bound below, and the test would no longer show that it was cancelled.
    settings.connectionTimeoutMs = halden::update::kConnectionTimeoutMs;
    auto checker = std::make_unique<UpdateChecker>(settings);
    // The stop has to fall into a running request; without this wait it could come before the
    // checker had asked at all.
    ASSERT_TRUE(waitUntil([&] { return !server.requests().empty(); }, kDeadlineMs));
    const auto started = std::chrono::steady_clock::now();
    checker.reset();
    // The request is cancelled, not waited for: the thread ends by itself
    // long before the 6-second timeout, or the stop's 4 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
}

TEST_F(UpdateCheck, SetLatestKeepsOnlyNewerPairsAndCountsChanges) {
    auto settings = options("/unused");
    // Turned off, the checker's thread neither reads the file nor asks, so the calls below are the
    // sole source of changes.
    settings.enabled = false;
    UpdateChecker checker(settings);
    struct Step {
        juce::String version, link;
        juce::String shownVersion;
        bool counts;
    };
    const Step steps[] = {
        {"1.4.7", kDownloadLink, "", false},
        {"1.4.8", kDownloadLink, "1.4.8", true},
        {"1.4.8", kDownloadLink, "1.4.8", false},
        {"1.4.8", kTrustedPrefix, "1.4.8", true},
        {"1.4.8", "", "", true},
        {"", kDownloadLink, "", false},
        {"1.4.7.0", kDownloadLink, "", false},
        {"1.5", kDownloadLink, "1.5", true},
    };
    // Counts from wherever the checker stands, so the steps test the differences and not a
    // starting value.
    int count = checker.changeCount();
    for (const auto& step : steps) {
        SCOPED_TRACE((step.version + " " + step.link).toStdString());
        checker.setLatest(step.version, step.link);
        EXPECT_EQ(checker.latest().first, step.shownVersion);
        if (step.counts)
            ++count;
        EXPECT_EQ(checker.changeCount(), count);
    }
}

TEST_F(UpdateCheck, OpenDownloadLinkOpensOnlyAKeptTrustedLink) {
    auto settings = options("/unused");
    settings.enabled = false;
    {
        UpdateChecker checker(settings);
        // With no notice kept there is no link, and the call must do nothing.
        checker.openDownloadLink();
        EXPECT_TRUE(opened.taken().empty());
        checker.setLatest("1.4.8", kDownloadLink);
        checker.openDownloadLink();
        ASSERT_EQ(opened.taken().size(), 1u);
        EXPECT_EQ(opened.taken().front(), kDownloadLink);
    }
    {
        // The same pair under another trusted prefix is kept but not opened.
        settings.trustedLinkPrefix = "https://mirror.example/";
        UpdateChecker checker(settings);
        checker.setLatest("1.4.8", kDownloadLink);
        checker.openDownloadLink();
        // Still the one link from the block above. taken() leaves its list as it is, so a second
        // opened link would make this 2.
        EXPECT_EQ(opened.taken().size(), 1u);
    }
}

TEST_F(UpdateCheck, TrustedLinks) {
    auto settings = options("/unused");
    settings.enabled = false;
    UpdateChecker checker(settings);
    struct Case {
        juce::String link;
        bool trusted;
    };
    const Case cases[] = {
        {kDownloadLink, true},
        {kTrustedPrefix, true},
        {"https://haldenworks.com/korvo?from=app&v=1.4.8#get", true},
        {"https://haldenworks.com/$(id)", true}, // text to a browser, never to a shell
        {kTrustedPrefix + juce::String::repeatedString("x", 511 - 24), true},
        {kTrustedPrefix + juce::String::repeatedString("x", 512 - 24), false},
        {"http://haldenworks.com/korvo", false},
        {"HTTPS://HALDENWORKS.COM/korvo", false},
        {"https://haldenworks.com.example.org/", false},
        {"https://haldenworks.co", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checker.isTrustedLink(c.link), c.trusted) << c.link;
    // The "x" after each character keeps it inside the link, where trimming couldn't remove it.
    // The message prints the character's number, since several of them can't be seen.
    for (const char* bad : {" ", "\t", "\r", "\n", "\"", "'", "<", ">", "\\", "\x01", "\x7f"})
        EXPECT_FALSE(checker.isTrustedLink(kDownloadLink + juce::String(bad) + "x")) << static_cast<int>(bad[0]);
}

TEST(UpdateVersionOrder, NewerThanTheRunningVersion) {
    struct Case {
        const char* version;
        bool newer;
    };
    const Case cases[] = {
        {"1.4.10", true},   {"1.5", true},    {"1.4.8", true},
        {" 1.5 ", true},    {"2", true},      {"1.4.7.1", true},
        {"1.4.7.0", false}, {"1.4.7", false}, {"1.4.07", false},
        {"1.4", false},     {"1.4.6", false}, {"1.3.99", false},
        {"", false},        {"...", false},   {"1.4.7a", false},
        {"1.4.8a", true},   {"1.4.x", false}, {"1.4.99999999999999999999", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(halden::update::isNewerVersion(c.version, "1.4.7"), c.newer) << '"' << c.version << '"';
    // The reference is read the same way.
    EXPECT_FALSE(halden::update::isNewerVersion("1.4.7", " 1.4.7 "));
    EXPECT_TRUE(halden::update::isNewerVersion("1.4.7", "1.4"));
}

// Sets environment variables for one scope, and puts back what was there.
class ScopedEnvironment {
  public:
    // A null value removes the variable for the scope. List each name once: values are put back in
    // the same order, so a second entry would restore what the first one had set.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* before = std::getenv(name);
            // The old value is copied before the change, because setenv and unsetenv may
            // invalidate the pointer that getenv returned. An empty optional means that the
            // variable wasn't set, which is different from set to nothing.
            saved_.push_back({name, before != nullptr ? std::optional<std::string>(before) : std::nullopt});
            if (value != nullptr)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_)
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
    }

  private:
    // The names are kept as pointers, so they have to outlive this object, as literals and
    // constants do.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(UpdateSettings, TheProgramsOptionsFromTheEnvironment) {
    using namespace halden::update;
    struct Case {
        const char* name;
        const char *noCheck, *address, *prefix;
        bool enabled;
        juce::String expectedAddress, expectedPrefix;
    };
    // The standard address carries the running version as a parameter. An address from the
    // environment is expected exactly as given, without it.
    const juce::String standardAddress = juce::String(kServiceAddress) + "?v=1.4.7";
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, true, standardAddress, kTrustedLinkPrefix},
        {"turned off", "1", nullptr, nullptr, false, standardAddress, kTrustedLinkPrefix},
        {"\"0\" leaves it on", "0", nullptr, nullptr, true, standardAddress, kTrustedLinkPrefix},
        {"a mirror", nullptr, "https://mirror.example/korvo.json", "https://mirror.example/get/", true,
         "https://mirror.example/korvo.json", "https://mirror.example/get/"},
        {"a prefix that ends at the host", nullptr, nullptr, "https://mirror.example", true, standardAddress,
         "https://mirror.example/"},
        {"plain http on this machine", nullptr, "http://127.0.0.1:8080/u", nullptr, true, "http://127.0.0.1:8080/u",
         kTrustedLinkPrefix},
        {"a file address turns it off", nullptr, "file:///etc/passwd", nullptr, false, "", kTrustedLinkPrefix},
        {"no host turns it off", nullptr, "https:///korvo.json", nullptr, false, "", kTrustedLinkPrefix},
        {"a space turns it off", nullptr, "https://mirror.example/a b", nullptr, false, "", kTrustedLinkPrefix},
        {"a prefix of another scheme turns it off", nullptr, nullptr, "javascript:alert(1)", false, standardAddress,
         kTrustedLinkPrefix},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before standardOptions() runs. It is undone at the end of each round, so
        // no case sees the variables of another.
        const ScopedEnvironment environment{
            {kNoCheckVariable, c.noCheck}, {kAddressVariable, c.address}, {kLinkPrefixVariable, c.prefix}};
        const auto options = standardOptions();
        EXPECT_EQ(options.enabled, c.enabled);
        EXPECT_EQ(options.address, c.expectedAddress);
        EXPECT_EQ(options.trustedLinkPrefix, c.expectedPrefix);
        EXPECT_EQ(options.runningVersion, halden::kProgramVersion);
        EXPECT_TRUE(options.settingsFile.getFullPathName().endsWith("/.config/Halden Works/Korvo/Update.settings"));
        // These two values are fixed here because the stop tests depend on them: their bounds of
        // 1500 and 2500 ms prove something just as long as the delay and the timeout are clearly
        // longer.
        EXPECT_EQ(options.startDelayMs, 4000);
        EXPECT_EQ(options.connectionTimeoutMs, 6000);
    }
}

} // namespace
} // namespace halden
