// The one entry point the plug-in wrappers and the standalone holder call:
// the processor with the panel as its editor.
#include "KorvoEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() {
    return new KorvoProcessor(
        false, KorvoProcessor::Role::hosted,
        [](KorvoProcessor& processor) -> juce::AudioProcessorEditor* { return new halden::KorvoEditor(processor); });
}
