// Writes a saved LV2 session state of the processor, as the plug-in's
// wrapper saves it, for a host to load (jalv -l FILE): the processor's
// state in the wrapper's one string property, under the plug-in's URI.
// Usage: korvo_lv2_state FILE URI [sep|main]
#include "KorvoProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char* argv[]) {
    if (argc != 4 || (juce::String(argv[3]) != "sep" && juce::String(argv[3]) != "main")) {
        std::cerr << "usage: korvo_lv2_state FILE URI sep|main\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::String uri(argv[2]);

    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    halden::KorvoProcessor processor(false);
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor.setSeparateOutputs(juce::String(argv[3]) == "sep");
    if (processor.separateOutputs() != (juce::String(argv[3]) == "sep")) {
        std::cerr << "the processor has no voice outputs\n";
        return 1;
    }

    juce::MemoryBlock state;
    processor.getStateInformation(state);
    juce::String text;
    text << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
         << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
         << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
         << "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <" << uri << "> ;\n"
         << "\tstate:state [\n\t\t<" << uri << ":StateString> \"" << state.toBase64Encoding() << "\"\n\t] .\n";
    if (!file.replaceWithText(text)) {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
