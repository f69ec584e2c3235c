#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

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
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
    return RUN_ALL_TESTS();
}
