/*
 * Ties a processor's lifetime to its share of the update checker and, under the VST3 and LV2
 * wrappers alone, to one attach() and one detach().
 */
#include "HostedProcessor.h"

#include "HostDisplay.h"
#include "KorvoEditor.h"

namespace halden {

HostedProcessor::HostedProcessor()
    : KorvoProcessor(
          false, [](KorvoProcessor& processor) -> juce::AudioProcessorEditor* { return new KorvoEditor(processor); }),
      updateChecker_(UpdateChecker::shared()) {
    if (inPluginHost())
        hostDisplay::attach();
}

HostedProcessor::~HostedProcessor() {
    // wrapperType is fixed when the processor is made, so this test matches the constructor's and
    // the instance count stays even.
    if (inPluginHost())
        hostDisplay::detach();
}

bool HostedProcessor::inPluginHost() const { return wrapperType == wrapperType_VST3 || wrapperType == wrapperType_LV2; }

std::shared_ptr<UpdateChecker> updateCheckerOf(juce::AudioProcessor& processor) {
    if (auto* hosted = dynamic_cast<HostedProcessor*>(&processor))
        return hosted->updateChecker();
    return nullptr;
}

} // namespace halden
