#include "HostedProcessor.h"

#include "FactoryKits.h"
#include "HostDisplay.h"
#include "KorvoEditor.h"

namespace halden {

HostedProcessor::HostedProcessor()
    : KorvoProcessor(
          false, [](KorvoProcessor& processor) -> juce::AudioProcessorEditor* { return new KorvoEditor(processor); }),
      updateChecker_(UpdateChecker::shared()), kits_(*this, kitState()) {
    if (inPluginHost())
        hostDisplay::attach();
    startTimerHz(20);
}

HostedProcessor::~HostedProcessor() {
    stopTimer();
    if (inPluginHost())
        hostDisplay::detach();
}

juce::String HostedProcessor::takeProgramChangeKit() {
    const auto change = takeProgramChange();
    if (!change)
        return {};
    const auto [bank, program] = *change;
    if (bank == 0) {
        const auto& kits = factoryKits();
        if (program < static_cast<int>(kits.size()))
            return kits_.loadKit(KitSource::factory, kits[static_cast<size_t>(program)].name);
    } else if (bank == 1) {
        const auto names = kits_.listUserKits();
        if (program < names.size())
            return kits_.loadKit(KitSource::user, names[program]);
    }
    return {};
}

bool HostedProcessor::inPluginHost() const { return wrapperType == wrapperType_VST3 || wrapperType == wrapperType_LV2; }

std::shared_ptr<UpdateChecker> updateCheckerOf(juce::AudioProcessor& processor) {
    if (auto* hosted = dynamic_cast<HostedProcessor*>(&processor))
        return hosted->updateChecker();
    return nullptr;
}

} // namespace halden
