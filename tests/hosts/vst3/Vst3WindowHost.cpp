// A host application's window with Korvo's editor in it, as a VST3 host
// shows a plug-in: the built bundle loaded through the framework's VST3
// hosting, its editor the window's content. The host has key shortcuts of its
// own: each key its window receives prints "host key <key>". It prints
// "ready" once the window shows, and quits when its standard input ends.
//
//     korvo_vst3_window_host
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

void say(const juce::String& line) {
    std::printf("%s\n", line.toRawUTF8());
    std::fflush(stdout);
}

juce::String bundlePath() {
    if (const char* installed = std::getenv("KORVO_VST3_BUNDLE"); installed != nullptr && *installed != 0)
        return juce::String::fromUTF8(installed);
    return KORVO_VST3_BUNDLE;
}

class HostWindow final : public juce::DocumentWindow, private juce::KeyListener {
  public:
    explicit HostWindow(std::unique_ptr<juce::AudioPluginInstance> plugin)
        : juce::DocumentWindow("Korvo host", juce::Colours::black, 0), plugin_(std::move(plugin)) {
        setUsingNativeTitleBar(true);
        setContentOwned(plugin_->createEditorIfNeeded(), true);
        setWantsKeyboardFocus(true);
        addKeyListener(this);
        setTopLeftPosition(0, 0);
        setVisible(true);
        grabKeyboardFocus();
    }

    ~HostWindow() override {
        removeKeyListener(this);
        clearContentComponent();
    }

  private:
    bool keyPressed(const juce::KeyPress& key, juce::Component*) override {
        say("host key " + (key == juce::KeyPress::spaceKey ? juce::String("space") : key.getTextDescription()));
        return true;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin_;
};

} // namespace

// Host toolkits handle X errors themselves (Xlib's default would end the
// process on any error of any library in it); so does this host.
void ignoreXErrors();

int main() {
    ignoreXErrors();
    juce::ScopedJuceInitialiser_GUI gui;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundlePath());
    juce::String error;
    auto plugin = found.isEmpty() ? nullptr : format.createInstanceFromDescription(*found[0], 48000.0, 512, error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "cannot load the plug-in from %s: %s\n", bundlePath().toRawUTF8(), error.toRawUTF8());
        return 1;
    }
    auto window = std::make_unique<HostWindow>(std::move(plugin));
    say("ready");

    std::thread input([] {
        for (std::string line; std::getline(std::cin, line);) {
        }
        juce::MessageManager::callAsync([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    window.reset();
    input.join();
    return 0;
}
