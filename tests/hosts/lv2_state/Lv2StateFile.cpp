// Writes a saved LV2 session state of the processor, as the plug-in's
// wrapper saves it, for a host to load (jalv -l FILE): the processor's
// state in the wrapper's one string property, under the plug-in's URI.
// Usage: korvo_lv2_state FILE URI sep|main|learn
// "learn": the main outputs, and controller 7 on channel 1 learned for the
// bass drum's level.
#include "KorvoProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char* argv[]) {
    const juce::String mode(argc == 4 ? argv[3] : "");
    if (mode != "sep" && mode != "main" && mode != "learn") {
        std::cerr << "usage: korvo_lv2_state FILE URI sep|main|learn\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::String uri(argv[2]);

    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    halden::KorvoProcessor processor(false);
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor.setSeparateOutputs(mode == "sep");
    if (processor.separateOutputs() != (mode == "sep")) {
        std::cerr << "the processor has no voice outputs\n";
        return 1;
    }
    if (mode == "learn") {
        korvo::MidiLearnMap map;
        map.learn({0, korvo::LearnInput::controller, 7, *korvo::parseLearnTarget("bd_level")});
        processor.learnedControls().setMap(map);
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
