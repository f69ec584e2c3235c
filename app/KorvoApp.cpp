// The standalone application: one processor on the computer's audio and MIDI
// devices, in a window.
// The framework's standalone window is included here directly, outside the
// module system, so its headers are not held to our warning level.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wextra"
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#pragma GCC diagnostic pop

#include "UserFolders.h"

#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <iostream>

namespace {

std::atomic<bool> quitSignalled{false};

extern "C" void onQuitSignal(int) { quitSignalled.store(true); }

bool displayAvailable() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

class KorvoApp final : public juce::JUCEApplication, private juce::Timer {
  public:
    const juce::String getApplicationName() override { return "Korvo"; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise(const juce::String&) override {
        if (!displayAvailable()) {
            std::cout << "Korvo: no display is available, so there is no window to open; quitting." << std::endl;
            setApplicationReturnValue(0);
            quit();
            return;
        }
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel_);

        juce::PropertiesFile::Options options;
        options.applicationName = "Korvo";
        options.filenameSuffix = ".settings";
        options.folderName = halden::kSettingsFolder;
        options.osxLibrarySubFolder = "Application Support";
        settings_.setStorageParameters(options);

        window_ = std::make_unique<juce::StandaloneFilterWindow>(getApplicationName(), juce::Colour(11, 11, 12),
                                                                 settings_.getUserSettings(), false);
        window_->setVisible(true);

        std::signal(SIGINT, onQuitSignal);
        std::signal(SIGTERM, onQuitSignal);
        startTimer(100);
    }

    void shutdown() override {
        stopTimer();
        window_.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted(const juce::String&) override {}

  private:
    void timerCallback() override {
        if (quitSignalled.load())
            systemRequestedQuit();
    }

    juce::LookAndFeel_V4 lookAndFeel_{juce::LookAndFeel_V4::getDarkColourScheme()};
    juce::ApplicationProperties settings_;
    std::unique_ptr<juce::StandaloneFilterWindow> window_;
};

} // namespace

juce::JUCEApplicationBase* juce_CreateApplication() { return new KorvoApp(); }
