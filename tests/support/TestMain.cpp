#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The framework's message manager and timers exist for the whole run.
class JuceEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { initialiser_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser_.reset(); }

  private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser_;
};

} // namespace

int main(int argc, char** argv) {
    // No test asks the real update service: the update tests give their
    // checkers a loopback service of their own, and everything else,
    // programs started from here included, has the check off.
    ::setenv("KORVO_NO_UPDATE_CHECK", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
    return RUN_ALL_TESTS();
}
