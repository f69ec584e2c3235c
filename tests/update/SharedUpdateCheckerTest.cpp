// One update checker per process, shared by the processors that host
// wrappers create, none for the program's own processors, and the panel's
// two update hooks on top of it.
#include "HostedProcessor.h"
#include "PanelController.h"
#include "UpdateHooks.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

using namespace test;
using halden::UpdateChecker;

// A processor as a host wrapper creates it.
std::unique_ptr<halden::HostedProcessor> hostedProcessor(juce::AudioProcessor::WrapperType wrapper) {
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    auto processor = std::make_unique<halden::HostedProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

class SharedUpdateChecker : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { bypassProxiesForLoopback(); }
    void SetUp() override {
        server.answerJson("/check", answerJson("1.4.8", kDownloadLink));
        useSettingsFile(folder.file("Update.settings"));
    }
    void TearDown() override { UpdateChecker::useOptionsForShared(std::nullopt); }

    void useSettingsFile(const juce::File& file) {
        UpdateChecker::useOptionsForShared(testOptions(server.address("/check"), file, opened));
    }

    TemporaryFolder folder;
    LoopbackHttpServer server;
    OpenedLinks opened;
};

TEST_F(SharedUpdateChecker, TwoProcessorsShareOneCheckerAndOneRequest) {
    auto first = hostedProcessor(juce::AudioProcessor::wrapperType_Standalone);
    auto second = hostedProcessor(juce::AudioProcessor::wrapperType_VST3);
    auto* checker = first->updateChecker().get();
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(second->updateChecker().get(), checker);
    ASSERT_TRUE(waitUntil([&] { return checker->hasFinished(); }, 15000));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(checker->latest().first, "1.4.8");

    std::weak_ptr<UpdateChecker> shared = UpdateChecker::shared();
    EXPECT_EQ(shared.lock().get(), checker);
    first.reset();
    EXPECT_FALSE(shared.expired());
    EXPECT_EQ(second->updateChecker().get(), checker);
    second.reset();
    EXPECT_TRUE(shared.expired());

    // The next processor starts a checker of its own, which asks again when
    // its check is due.
    TemporaryFolder another;
    useSettingsFile(another.file("Update.settings"));
    auto third = hostedProcessor(juce::AudioProcessor::wrapperType_LV2);
    ASSERT_NE(third->updateChecker(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return third->updateChecker()->hasFinished(); }, 15000));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(third->updateChecker()->latest().first, "1.4.8");
}

TEST_F(SharedUpdateChecker, OnlyProcessorsOfAHostWrapperHoldOne) {
    auto hosted = hostedProcessor(juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_NE(hosted->updateChecker(), nullptr);

    // The render clone is made while the wrapper type of the thread still
    // says standalone, as it may in a host: it starts none all the same.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto clone = hosted->makeRenderClone(120.0);
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_NE(dynamic_cast<KorvoProcessor*>(clone.get()), nullptr);
    EXPECT_EQ(halden::updateCheckerOf(*clone), nullptr);

    KorvoProcessor unhosted;
    EXPECT_EQ(halden::updateCheckerOf(unhosted), nullptr);
    ASSERT_TRUE(waitUntil([&] { return hosted->updateChecker()->hasFinished(); }, 15000));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(SharedUpdateChecker, WithoutTheTestsOptionsTheEnvironmentTurnsTheCheckOff) {
    // The test program turns the check off for everything but these tests,
    // as the test scripts do for the programs they start.
    UpdateChecker::useOptionsForShared(std::nullopt);
    ASSERT_STRNE(std::getenv(halden::update::kNoCheckVariable), nullptr);
    auto hosted = hostedProcessor(juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_NE(hosted->updateChecker(), nullptr);
    EXPECT_TRUE(hosted->updateChecker()->hasFinished());
}

// A panel controller on a processor, with the update hooks filled from it.
struct PanelRig {
    explicit PanelRig(KorvoProcessor& processor)
        : controller(
              processor, hooksFor(processor),
              [](halden::PanelController::PageId, const juce::String&, const juce::var&, bool) { return true; },
              options()) {}

    using PanelController = halden::PanelController;

    static halden::PanelHostHooks hooksFor(KorvoProcessor& processor) {
        halden::PanelHostHooks hooks;
        halden::connectUpdateChecker(hooks, halden::updateCheckerOf(processor));
        return hooks;
    }
    PanelController::Options options() {
        PanelController::Options o;
        o.settings = halden::PanelSettings(true, folder.file("UI.settings"));
        o.folder = halden::RememberedFolder(folder.file("Files.settings"), folder.folder());
        o.documents = folder.folder();
        return o;
    }
    // The call's result, or nothing when it did not complete.
    std::optional<juce::var> call(const juce::String& name) {
        std::optional<juce::var> result;
        controller.call(1, name, {}, [&](const juce::var& r) { result = r; });
        return result;
    }

    TemporaryFolder folder;
    PanelController controller;
};

TEST_F(SharedUpdateChecker, TheUpdateFunctionOpensOnlyAKeptNotice) {
    auto settings = testOptions(server.address("/check"), folder.file("Update.settings"), opened);
    settings.enabled = false;
    UpdateChecker::useOptionsForShared(settings);
    auto processor = hostedProcessor(juce::AudioProcessor::wrapperType_Standalone);
    PanelRig rig(*processor);

    // No notice: completes with nothing and opens nothing.
    const auto before = rig.call("update");
    ASSERT_TRUE(before.has_value());
    EXPECT_TRUE(before->isVoid());
    EXPECT_TRUE(opened.taken().empty());
    EXPECT_EQ((*rig.call("getState"))["update"].toString(), "");

    processor->updateChecker()->setLatest("1.4.8", kDownloadLink);
    EXPECT_EQ((*rig.call("getState"))["update"].toString(), "1.4.8");
    ASSERT_TRUE(rig.call("update").has_value());
    ASSERT_EQ(opened.taken().size(), 1u);
    EXPECT_EQ(opened.taken().front(), kDownloadLink);
}

TEST_F(SharedUpdateChecker, APanelOnAProcessorWithoutACheckerShowsNoNotice) {
    KorvoProcessor unhosted;
    PanelRig rig(unhosted);
    EXPECT_TRUE(rig.call("update").has_value());
    EXPECT_FALSE((*rig.call("getState")).hasProperty("update"));
    EXPECT_TRUE(opened.taken().empty());
}

} // namespace
} // namespace halden
