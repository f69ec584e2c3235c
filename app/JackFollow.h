#pragma once

#include "JackTransport.h"
#include "KorvoProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace halden {

// The standalone follows JACK's transport while its audio device is JACK's
// and following is on (the settings' "followJackTransport", on unless set
// to false): the transport starts, stops and places the sequencer, at its
// tempo when a timebase master keeps one, and play and stop move it.
class JackFollow final : private juce::ChangeListener {
  public:
    JackFollow(juce::AudioDeviceManager& devices, KorvoProcessor& processor, juce::PropertySet* settings);
    ~JackFollow() override;
    JackFollow(const JackFollow&) = delete;
    JackFollow& operator=(const JackFollow&) = delete;

    bool following() const { return transport_.isOpen(); }

  private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { update(); }
    void update();

    juce::AudioDeviceManager& devices_;
    KorvoProcessor& processor_;
    JackTransport transport_;
    bool on_ = true;
};

} // namespace halden
