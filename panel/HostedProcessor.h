#pragma once

#include "KorvoProcessor.h"
#include "UpdateChecker.h"

#include <memory>

namespace halden {

// The processor as the plug-in wrappers and the standalone holder make it:
// the panel as its editor, and a share of the process's update checker for
// as long as it lives. Processors the program makes for its own work, such
// as a render clone, are plain ones and start no check.
class HostedProcessor final : public KorvoProcessor {
  public:
    HostedProcessor();
    ~HostedProcessor() override;

    const std::shared_ptr<UpdateChecker>& updateChecker() const { return updateChecker_; }

  private:
    bool inPluginHost() const;

    std::shared_ptr<UpdateChecker> updateChecker_;
};

// The update checker a processor shares, or nothing for a processor that
// is not a hosted one.
std::shared_ptr<UpdateChecker> updateCheckerOf(juce::AudioProcessor& processor);

} // namespace halden
