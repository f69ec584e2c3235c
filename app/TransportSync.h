#pragma once

#include "JackTransport.h"
#include "KorvoProcessor.h"
#include "LinkTransport.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace halden {

// Which transport the standalone keeps time with, as the settings' "sync"
// says: "internal" (its own), "jack" (JACK's transport while the audio
// device is JACK's; the default), "clock" (the MIDI clock that comes in) or
// "link" (a Link session on the network, starting and stopping with it).
// The chosen transport starts, stops and places the sequencer and gives it
// its tempo, as a plug-in's host does; JACK's and Link's take Korvo's play,
// stop and tempo in turn. Apart from the choice, "sendClock" sends MIDI
// clock to the MIDI output while the sequencer runs.
class TransportSync final : private juce::ChangeListener {
  public:
    TransportSync(juce::AudioDeviceManager& devices, KorvoProcessor& processor, juce::PropertySet* settings);
    ~TransportSync() override;
    TransportSync(const TransportSync&) = delete;
    TransportSync& operator=(const TransportSync&) = delete;

    // A choice of "internal", "jack", "clock" or "link"; anything else
    // changes nothing.
    bool choose(const juce::String& choice);
    const juce::String& choice() const { return choice_; }
    void setSendClock(bool on);
    bool sendsClock() const { return sendClock_; }
    // The choice, the ones this device offers and the clock sending, for
    // the panel: {"choice": "jack", "options": ["internal", "jack", "clock",
    // "link"], "sendClock": false}.
    juce::var describe() const;
    // The transport followed now, or null.
    const ExternalTransport* following() const { return following_; }

  private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { update(); }
    void update();
    bool jackDevice() const;
    void follow(ExternalTransport* transport);

    juce::AudioDeviceManager& devices_;
    KorvoProcessor& processor_;
    juce::PropertySet* settings_;
    juce::String choice_;
    bool sendClock_ = false;
    JackTransport jack_;
    std::unique_ptr<LinkTransport> link_;
    ExternalTransport* following_ = nullptr;
};

} // namespace halden
