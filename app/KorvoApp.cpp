// The standalone application: one processor on the computer's audio and MIDI
// devices, in a window, or without one (headless) with the panel served to a
// browser on this machine.
#include "StandaloneHolder.h"

#include "AppState.h"
#include "AudioSettingsWindow.h"
#include "HeadlessSession.h"
#include "KorvoEditor.h"
#include "PanelSettings.h"
#include "QuietJack.h"
#include "SessionWindow.h"
#include "StandaloneActions.h"
#include "StoredSettings.h"
#include "WindowLock.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace {

std::atomic<bool> quitSignalled{false};

extern "C" void onQuitSignal(int) { quitSignalled.store(true); }

// Whether a display answers. An X server that has just started, or whose
// last client has just left, resets and refuses connections for a moment, so
// a named display gets a second to answer. The connection stays open for the
// life of the program: closing it could make the server reset again just as
// the window system opens its own.
bool displayAvailable() {
    static const bool available = [] {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == 0)
            return false;
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (XOpenDisplay(nullptr) != nullptr)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }();
    return available;
}

bool runsHeadless() {
    return juce::JUCEApplicationBase::getCommandLineParameterArray().contains("--headless") || !displayAvailable();
}

// ~/.config/Korvo.settings on Linux: the audio and MIDI set-up and the last
// state.
juce::File applicationSettingsFile() {
    juce::PropertiesFile::Options options;
    options.applicationName = "Korvo";
    options.filenameSuffix = ".settings";
    // ~/.config on Linux, where the framework would otherwise use the home folder.
    options.folderName = JUCE_LINUX ? ".config" : "";
    options.osxLibrarySubFolder = "Application Support";
    return options.getDefaultFile();
}

bool asksVersion() { return juce::JUCEApplicationBase::getCommandLineParameterArray().contains("--version"); }

class KorvoApp final : public juce::JUCEApplication, private juce::Timer {
  public:
    const juce::String getApplicationName() override { return "Korvo"; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    // One window at a time per user, kept by windowLock_ rather than the
    // framework's machine-wide lock. A headless run is a server with its own
    // address, so any number may run beside each other and beside the window.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override {
        if (asksVersion()) {
            std::cout << getApplicationName() << " " << getApplicationVersion() << std::endl;
            quit();
            return;
        }
        std::signal(SIGINT, onQuitSignal);
        std::signal(SIGTERM, onQuitSignal);
        startTimer(100);
        halden::silenceJackMessages();

        if (runsHeadless()) {
            headless_ = std::make_unique<halden::HeadlessSession>(settings_);
            if (!headless_->start()) {
                std::cerr << "Korvo: the panel server could not start." << std::endl;
                setApplicationReturnValue(1);
                quit();
            }
            return;
        }

        // A second desktop launch leaves the window to the first.
        if (!windowLock_.acquire()) {
            std::cout << "Korvo is already open." << std::endl;
            quit();
            return;
        }

        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel_);
        halden::StandaloneActions actions;
        actions.openAudioSettings = [this] {
            if (window_ != nullptr)
                halden::audiosettings::openAudioSettings(*window_->getPluginHolder(), window_.get());
        };
        actions.saveAppState = [this](bool startLast) {
            if (window_ != nullptr)
                halden::saveAppState(window_->getPluginHolder(), startLast);
        };
        actions.chooseSync = [this](const juce::String& choice) {
            auto* sync = window_ != nullptr ? window_->transportSync() : nullptr;
            return sync != nullptr && sync->choose(choice);
        };
        actions.sendClock = [this](bool on) {
            if (auto* sync = window_ != nullptr ? window_->transportSync() : nullptr)
                sync->setSendClock(on);
        };
        actions.syncState = [this] {
            auto* sync = window_ != nullptr ? window_->transportSync() : nullptr;
            return sync != nullptr ? sync->describe() : juce::var();
        };
        halden::installStandaloneActions(std::move(actions));
        window_ = std::make_unique<halden::SessionWindow>(getApplicationName(), &settings_);
        window_->setVisible(true);
        // The same panel is open to a browser on this machine too.
        if (auto* processor = window_->getAudioProcessor())
            if (auto* editor = dynamic_cast<halden::KorvoEditor*>(processor->getActiveEditor()))
                std::cout << "Korvo panel: " << editor->pageUrl() << std::endl;
    }

    void shutdown() override {
        stopTimer();
        headless_.reset();
        halden::audiosettings::deleteSettingsWindow();
        window_.reset();
        halden::installStandaloneActions({});
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        settings_.saveIfNeeded();
    }

    void systemRequestedQuit() override {
        // Dialogs still open are dismissed first; the quit is tried again shortly.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents()) {
            juce::Timer::callAfterDelay(100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }
        bool saved = true;
        if (headless_ != nullptr)
            saved = headless_->saveAppStateOnQuit();
        if (window_ != nullptr)
            saved = halden::saveAppStateOnQuit(window_->getPluginHolder(), halden::PanelSettings(true).readStartLast());
        // A session that could not be stored where the next start looks for it
        // is a failure, whatever the message says was done instead.
        if (!saved)
            setApplicationReturnValue(1);
        quit();
    }
    void anotherInstanceStarted(const juce::String&) override {}

  private:
    void timerCallback() override {
        if (quitSignalled.exchange(false))
            systemRequestedQuit();
    }

    juce::LookAndFeel_V4 lookAndFeel_{juce::LookAndFeel_V4::getDarkColourScheme()};
    halden::StoredSettings settings_{applicationSettingsFile()};
    halden::WindowLock windowLock_;
    std::unique_ptr<halden::HeadlessSession> headless_;
    std::unique_ptr<halden::SessionWindow> window_;
};

} // namespace

juce::JUCEApplicationBase* juce_CreateApplication() { return new KorvoApp(); }
