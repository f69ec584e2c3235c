/*
 * Extends KorvoProcessor for a plug-in host or the standalone program, with MIDI work that runs
 * outside the audio path. The constructor puts a saved mapping in place before the first
 * serviceMidi(), which also starts the timer; from then on each tick runs serviceMidi() again.
 * That takes the program change first, then the learned controls, then the kit steps, and last
 * sets the rate of its own next ticks.
 */
#include "HostedProcessor.h"

#include "FactoryKits.h"
#include "HostDisplay.h"
#include "KorvoEditor.h"
#include "MappingFile.h"
#include "PanelSettings.h"

namespace halden {

HostedProcessor::HostedProcessor()
    : KorvoProcessor(
          false, [](KorvoProcessor& processor) -> juce::AudioProcessorEditor* { return new KorvoEditor(processor); }),
      updateChecker_(UpdateChecker::shared()), kits_(*this, kitState()) {
    if (inPluginHost())
        hostDisplay::attach();
    // A new session starts with the mapping saved for new sessions; a
    // restored session's own state replaces it.
    const auto file = PanelSettings(false).mappingFile();
    auto saved = readMappingFile(file);
    if (saved.map)
        learnedControls().setMap(*saved.map);
    else
        mappingProblem_ = saved.error + " in " + file.getFullPathName() + ": not used";
    serviceMidi();
}

HostedProcessor::~HostedProcessor() {
    // The Timer base outlives kits_ and the other members, so ticks end before any of them is
    // destroyed.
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

void HostedProcessor::serviceMidi() {
    takeProgramChangeKit();
    applyLearnedControls();
    // Counts towards zero from either side: -2 makes two steps back, as steps goes from -2 to -1
    // to 0.
    for (int steps = takeLearnedKitSteps(); steps != 0; steps += steps > 0 ? -1 : 1)
        kits_.step(steps > 0 ? 1 : -1);
    // Learned buttons are pressed within 10 ms; 20 checks a second do for
    // program changes alone.
    const int hz = learnedControls().active() ? 100 : 20;
    // The timer restarts only when the rate changes. timerHz_ begins at 0, so the constructor's
    // call is sure to start it.
    if (hz != timerHz_) {
        timerHz_ = hz;
        startTimerHz(hz);
    }
}

bool HostedProcessor::inPluginHost() const { return wrapperType == wrapperType_VST3 || wrapperType == wrapperType_LV2; }

std::shared_ptr<UpdateChecker> updateCheckerOf(juce::AudioProcessor& processor) {
    if (auto* hosted = dynamic_cast<HostedProcessor*>(&processor))
        return hosted->updateChecker();
    return nullptr;
}

} // namespace halden
