// Loads the built VST3 bundle through the framework's VST3 hosting, as a host
// application would, and plays a block through it.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace {

// Scans the bundle and creates the first plug-in it describes. The result is null when the scan
// finds nothing, and a creation error is recorded without stopping the test, so callers must check
// the pointer before using it.
std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3(double rate, int block) {
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, KORVO_VST3_BUNDLE);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], rate, block, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}

TEST(Vst3Host, DescribesAndLoadsThePlugin) {
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, KORVO_VST3_BUNDLE);
    // Stops the test on a wrong count, since the lines below index the first entry.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->name, "Korvo");
    EXPECT_EQ(found[0]->manufacturerName, "Halden Works");
    EXPECT_TRUE(found[0]->isInstrument);
    EXPECT_EQ(found[0]->numInputChannels, 0);
}

TEST(Vst3Host, ReportsEveryParameterAndProcessesABlock) {
    auto plugin = loadBuiltVst3(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    // The format requires a bypass parameter, which the wrapper appends after ours.
    auto parameters = plugin->getParameters();
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    // Bypass has to be last: removing it then leaves the plug-in's own parameters at indices 0 to
    // 166, which the names below rely on.
    EXPECT_EQ(parameters.getLast(), bypass);
    parameters.removeLast();
    ASSERT_EQ(parameters.size(), 167);
    EXPECT_EQ(parameters[0]->getName(100), "BD Tune");
    EXPECT_EQ(parameters[74]->getName(100), "Choke");
    EXPECT_EQ(parameters[149]->getName(100), "Mute Bass Drum");
    EXPECT_EQ(parameters[166]->getName(100), "Fill every");
    EXPECT_EQ(plugin->getName(), "Korvo");

    plugin->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(10, 36, 0.9f), 10);
    for (int block = 0; block < 8; ++block) {
        plugin->processBlock(buffer, midi);
        // Sends the note once, at sample 10 of the first block; without this it would start again
        // in each of the eight blocks.
        midi.clear();
    }
    // The buffer is reused, so this looks at the output of the eighth block, samples 3584 to 4095
    // of the run.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
    plugin->releaseResources();
}

} // namespace
