#include "HostedProcessor.h"

#include "KorvoEditor.h"

namespace halden {

HostedProcessor::HostedProcessor()
    : KorvoProcessor(
          false, [](KorvoProcessor& processor) -> juce::AudioProcessorEditor* { return new KorvoEditor(processor); }),
      updateChecker_(UpdateChecker::shared()) {}

std::shared_ptr<UpdateChecker> updateCheckerOf(juce::AudioProcessor& processor) {
    if (auto* hosted = dynamic_cast<HostedProcessor*>(&processor))
        return hosted->updateChecker();
    return nullptr;
}

} // namespace halden
