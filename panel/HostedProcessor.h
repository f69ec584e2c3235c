#pragma once

#include "KitLibrary.h"
#include "KorvoProcessor.h"
#include "UpdateChecker.h"

#include <memory>

namespace halden {

// The processor as the plug-in wrappers and the standalone holder make it:
// the panel as its editor, a share of the process's update checker for as
// long as it lives, and kits chosen by MIDI program change. Processors the
// program makes for its own work, such as a render clone, are plain ones and
// start no check.
class HostedProcessor final : public KorvoProcessor, private juce::Timer {
  public:
    HostedProcessor();
    ~HostedProcessor() override;

    const std::shared_ptr<UpdateChecker>& updateChecker() const { return updateChecker_; }

    // Loads the kit the last program change names: bank 0 the factory kits,
    // bank 1 the user's in their listed order, program 0 the first; another
    // bank or a program past the list changes nothing. Runs on a timer;
    // returns what loading said, empty when nothing came or nothing loaded.
    juce::String takeProgramChangeKit();

    // The message thread's part of MIDI, on a timer: the program change,
    // the learned controls' changes for the host and their button presses,
    // and their kit steps.
    void serviceMidi();

    // Why the saved mapping was not used when this session began; empty
    // when it was, or when there was none.
    const juce::String& mappingProblem() const { return mappingProblem_; }

  private:
    bool inPluginHost() const;
    void timerCallback() override { serviceMidi(); }

    std::shared_ptr<UpdateChecker> updateChecker_;
    KitLibrary kits_;
    juce::String mappingProblem_;
    int timerHz_ = 0;
};

// The update checker a processor shares, or nothing for a processor that
// is not a hosted one.
std::shared_ptr<UpdateChecker> updateCheckerOf(juce::AudioProcessor& processor);

} // namespace halden
