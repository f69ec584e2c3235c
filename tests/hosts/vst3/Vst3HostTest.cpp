// Loads the built VST3 bundle through the framework's VST3 hosting, as a host
// application would, and plays notes through it on its buses.
#include "SignalMeasures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace halden {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBassDrumNote = 36; // in the default note map
constexpr int kNoteBlock = 8;     // the note starts this block
constexpr int kBlocks = 24;
constexpr size_t kNoteAt = static_cast<size_t>(kNoteBlock * kBlock);
// The first four blocks from the note on.
constexpr size_t kHitEnd = kNoteAt + 4 * kBlock;
// A bass drum at velocity 115 is far louder than these within its first
// blocks.
constexpr float kMinPeak = 0.05f;
constexpr double kMinRms = 0.01;

// The bundle the build made, or an installed one named by KORVO_VST3_BUNDLE.
juce::String bundlePath() {
    if (const char* installed = std::getenv("KORVO_VST3_BUNDLE"); installed != nullptr && *installed != 0)
        return juce::String::fromUTF8(installed);
    return KORVO_VST3_BUNDLE;
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3(double rate, int block) {
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundlePath());
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], rate, block, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}

// Plays kBlocks blocks with a bass drum note-on at the start of block
// kNoteBlock and returns each output channel, the blocks joined.
std::vector<std::vector<float>> playBassDrum(juce::AudioPluginInstance& plugin) {
    plugin.prepareToPlay(kRate, kBlock);
    const int channels = plugin.getTotalNumOutputChannels();
    std::vector<std::vector<float>> out(static_cast<size_t>(channels));
    juce::AudioBuffer<float> buffer(channels, kBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < kBlocks; ++block) {
        midi.clear();
        if (block == kNoteBlock)
            midi.addEvent(juce::MidiMessage::noteOn(1, kBassDrumNote, static_cast<juce::uint8>(115)), 0);
        buffer.clear();
        plugin.processBlock(buffer, midi);
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), buffer.getReadPointer(c),
                                               buffer.getReadPointer(c) + kBlock);
    }
    plugin.releaseResources();
    return out;
}

// The first channel of output bus `bus` in the process buffer.
size_t firstChannelOf(juce::AudioPluginInstance& plugin, int bus) {
    return static_cast<size_t>(plugin.getBus(false, bus)->getChannelIndexInProcessBlockBuffer(0));
}

// Edits the processor's own state as a host restoring a session would give
// it: in the component state the plug-in saved, given back to it.
bool editProcessorState(juce::AudioPluginInstance& plugin, const std::function<bool(juce::XmlElement&)>& edit) {
    juce::MemoryBlock saved;
    plugin.getStateInformation(saved);
    auto hostState = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    auto* component = hostState != nullptr ? hostState->getChildByName("IComponent") : nullptr;
    juce::MemoryBlock componentState;
    if (component == nullptr || !componentState.fromBase64Encoding(component->getAllSubText()))
        return false;
    auto korvoState =
        juce::AudioProcessor::getXmlFromBinary(componentState.getData(), static_cast<int>(componentState.getSize()));
    if (korvoState == nullptr || !edit(*korvoState))
        return false;
    // The processor's XML comes first; what the plug-in wrapper adds after it
    // stays as it was.
    uint32_t length = 0;
    std::memcpy(&length, static_cast<const char*>(componentState.getData()) + 4, sizeof(length));
    const size_t xmlEnd = 8 + juce::ByteOrder::swapIfBigEndian(length) + 1;
    if (xmlEnd > componentState.getSize())
        return false;

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary(*korvoState, edited);
    edited.append(static_cast<const char*>(componentState.getData()) + xmlEnd, componentState.getSize() - xmlEnd);
    component->deleteAllTextElements();
    component->addTextElement(edited.toBase64Encoding());
    juce::MemoryBlock restored;
    juce::AudioProcessor::copyXmlToBinary(*hostState, restored);
    plugin.setStateInformation(restored.getData(), static_cast<int>(restored.getSize()));
    return true;
}

// The processor's own state as the plug-in saves it now.
std::unique_ptr<juce::XmlElement> processorState(juce::AudioPluginInstance& plugin) {
    std::unique_ptr<juce::XmlElement> copy;
    editProcessorState(plugin, [&copy](juce::XmlElement& state) {
        copy = std::make_unique<juce::XmlElement>(state);
        return false;
    });
    return copy;
}

bool setSeparateOutputs(juce::AudioPluginInstance& plugin, bool on) {
    return editProcessorState(plugin, [on](juce::XmlElement& state) {
        if (!state.hasAttribute("separateOutputs"))
            return false;
        state.setAttribute("separateOutputs", on ? 1 : 0);
        return true;
    });
}

TEST(Vst3Host, DescribesAndLoadsThePlugin) {
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundlePath());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->name, "Korvo");
    EXPECT_EQ(found[0]->manufacturerName, "Halden Works");
    EXPECT_TRUE(found[0]->isInstrument);
    EXPECT_EQ(found[0]->numInputChannels, 0);
}

TEST(Vst3Host, ReportsEveryParameter) {
    auto plugin = loadBuiltVst3(kRate, kBlock);
    ASSERT_NE(plugin, nullptr);
    // The format requires a bypass parameter, which the wrapper appends after ours.
    auto parameters = plugin->getParameters();
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(parameters.getLast(), bypass);
    parameters.removeLast();
    ASSERT_EQ(parameters.size(), 167);
    EXPECT_EQ(parameters[0]->getName(100), "BD Tune");
    EXPECT_EQ(parameters[74]->getName(100), "Choke");
    EXPECT_EQ(parameters[149]->getName(100), "Mute Bass Drum");
    EXPECT_EQ(parameters[166]->getName(100), "Fill every");
    EXPECT_EQ(plugin->getName(), "Korvo");
}

TEST(Vst3Host, PlaysABassDrumNoteOnMain) {
    auto plugin = loadBuiltVst3(kRate, kBlock);
    ASSERT_NE(plugin, nullptr);
    const auto out = playBassDrum(*plugin);
    ASSERT_GE(out.size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE("main channel " + std::to_string(c));
        EXPECT_EQ(korvo::test::peak(out[c], 0, kNoteAt), 0.0f) << "sound before the note";
        EXPECT_GT(korvo::test::peak(out[c], kNoteAt, kHitEnd), kMinPeak);
        EXPECT_GT(korvo::test::rms(out[c], kNoteAt, kHitEnd), kMinRms);
    }
    for (const auto& channel : out)
        for (float sample : channel)
            ASSERT_TRUE(std::isfinite(sample));
}

// A note learned in the session's state presses its switch, and the host
// hears of the parameter as an edit in a gesture of its own, as it records
// automation; the session keeps its mapping. (A VST3 host turns controllers
// into parameter changes of its own before a plug-in sees them: controllers
// reach a learned control in the other formats.)
TEST(Vst3Host, ALearnedNoteMovesItsParameterAndTheHostHearsOfIt) {
    auto plugin = loadBuiltVst3(kRate, kBlock);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(editProcessorState(*plugin, [](juce::XmlElement& state) {
        auto* learn = state.getChildByName("LEARN");
        if (learn == nullptr)
            return false;
        auto* map = learn->createNewChildElement("MAP");
        map->setAttribute("target", "mute_bd");
        map->setAttribute("channel", 2);
        map->setAttribute("input", "note");
        map->setAttribute("number", 100);
        return true;
    }));
    juce::AudioProcessorParameter* mute = nullptr;
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName(100) == "Mute Bass Drum")
            mute = parameter;
    ASSERT_NE(mute, nullptr);
    struct Ear final : juce::AudioProcessorParameter::Listener {
        void parameterValueChanged(int, float value) override { values.push_back(value); }
        void parameterGestureChanged(int, bool starting) override { (starting ? begun : ended)++; }
        std::vector<float> values;
        int begun = 0, ended = 0;
    } ear;
    mute->addListener(&ear);

    plugin->prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), kBlock);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(2, 100, static_cast<juce::uint8>(90)), 3);
    plugin->processBlock(buffer, midi);
    // The program tells the host from its message thread: wait for that.
    for (int message = 0; message < 5000 && ear.ended == 0; ++message)
        juce::dispatchNextMessageOnSystemQueue(false);
    ASSERT_FALSE(ear.values.empty());
    EXPECT_EQ(ear.values.back(), 1.0f);
    EXPECT_EQ(mute->getValue(), 1.0f);
    EXPECT_EQ(ear.begun, 1);
    EXPECT_EQ(ear.ended, 1);
    mute->removeListener(&ear);
    plugin->releaseResources();

    const auto saved = processorState(*plugin);
    ASSERT_NE(saved, nullptr);
    const auto* learn = saved->getChildByName("LEARN");
    const auto* map = learn != nullptr ? learn->getChildByName("MAP") : nullptr;
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getStringAttribute("target"), "mute_bd");
}

TEST(Vst3Host, NamesTheMainBusAndOneBusPerVoice) {
    auto plugin = loadBuiltVst3(kRate, kBlock);
    ASSERT_NE(plugin, nullptr);
    juce::StringArray names;
    for (int bus = 0; bus < plugin->getBusCount(false); ++bus)
        names.add(plugin->getBus(false, bus)->getName());
    EXPECT_EQ(names.joinIntoString(" "), "Main BD SD LT MT HT LC MC HC RS CL MA CP CB CH OH CY");
    EXPECT_EQ(plugin->getBusCount(true), 0);
}

// With every bus on, the bass drum plays on Main until the separate-outputs
// option is set; then it plays on the BD bus, and on no other voice's bus nor,
// dry, on Main.
TEST(Vst3Host, SeparateOutputsPutTheBassDrumOnItsOwnBus) {
    auto plugin = loadBuiltVst3(kRate, kBlock);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->enableAllBuses());
    ASSERT_EQ(plugin->getBus(false, 1)->getName(), "BD");
    for (int bus = 0; bus < plugin->getBusCount(false); ++bus)
        ASSERT_EQ(plugin->getBus(false, bus)->getNumberOfChannels(), 2) << "bus " << bus;
    const size_t bassDrum = firstChannelOf(*plugin, 1);

    {
        SCOPED_TRACE("separate outputs off");
        const auto out = playBassDrum(*plugin);
        EXPECT_GT(korvo::test::peak(out[0], kNoteAt, kHitEnd), kMinPeak);
        EXPECT_EQ(korvo::test::peak(out[bassDrum]), 0.0f);
    }

    ASSERT_TRUE(setSeparateOutputs(*plugin, true));
    const auto out = playBassDrum(*plugin);
    for (size_t c = bassDrum; c < bassDrum + 2; ++c) {
        SCOPED_TRACE("BD channel " + std::to_string(c));
        EXPECT_EQ(korvo::test::peak(out[c], 0, kNoteAt), 0.0f) << "sound before the note";
        EXPECT_GT(korvo::test::peak(out[c], kNoteAt, kHitEnd), kMinPeak);
        EXPECT_GT(korvo::test::rms(out[c], kNoteAt, kHitEnd), kMinRms);
    }
    for (int bus = 2; bus < plugin->getBusCount(false); ++bus) {
        const size_t first = firstChannelOf(*plugin, bus);
        for (size_t c = first; c < first + 2; ++c)
            EXPECT_EQ(korvo::test::peak(out[c]), 0.0f) << plugin->getBus(false, bus)->getName() << " channel " << c;
    }
    // Main keeps at most what the effect sends give it, not the dry drum.
    EXPECT_LT(korvo::test::rms(out[0], kNoteAt, kHitEnd), 0.1 * korvo::test::rms(out[bassDrum], kNoteAt, kHitEnd));
}

} // namespace
} // namespace halden

namespace halden {
namespace {

// Run by vst3_display.sh with DISPLAY naming an X server of its own, whose
// process is KORVO_TEST_X_SERVER: the plug-in connects to it, the server is
// stopped, and the host goes on; the plug-in still plays.
TEST(Vst3Host, GoesOnWhenItsXServerEnds) {
    const char* server = std::getenv("KORVO_TEST_X_SERVER");
    if (server == nullptr || *server == 0)
        GTEST_SKIP() << "needs an X server of its own (vst3_display.sh)";
    const pid_t serverPid = static_cast<pid_t>(std::atoi(server));
    auto plugin = loadBuiltVst3(kRate, kBlock);
    ASSERT_NE(plugin, nullptr);
    ASSERT_GT(korvo::test::peak(playBassDrum(*plugin)[0], kNoteAt, kHitEnd), kMinPeak);

    // The server is the script's child: once it has ended it waits as a
    // zombie for the script.
    const auto running = [serverPid] {
        const auto status = juce::File("/proc/" + juce::String(serverPid) + "/status").loadFileAsString();
        return status.isNotEmpty() && !status.contains("State:\tZ");
    };
    ASSERT_EQ(::kill(serverPid, SIGTERM), 0);
    while (running())
        juce::Thread::sleep(10);
    // The plug-in's message loop finds its connection broken as it runs.
    for (int i = 0; i < 200; ++i) {
        while (juce::dispatchNextMessageOnSystemQueue(true)) {
        }
        juce::Thread::sleep(5);
    }
    EXPECT_GT(korvo::test::peak(playBassDrum(*plugin)[0], kNoteAt, kHitEnd), kMinPeak);
}

} // namespace
} // namespace halden
