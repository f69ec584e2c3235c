/*
 * Keeps the processor's external transport in step with the current audio device. Each device
 * change runs update(), which compares what is wanted with what is open and acts only on a
 * difference.
 */
#include "JackFollow.h"

namespace halden {

JackFollow::JackFollow(juce::AudioDeviceManager& devices, KorvoProcessor& processor, juce::PropertySet* settings)
    : devices_(devices), processor_(processor),
      on_(settings == nullptr || settings->getBoolValue("followJackTransport", true)) {
    devices_.addChangeListener(this);
    // The listener hears only later changes, so a device already open is handled here.
    update();
}

JackFollow::~JackFollow() {
    devices_.removeChangeListener(this);
    processor_.setExternalTransport(nullptr);
    transport_.close();
}

void JackFollow::update() {
    const bool wanted =
        on_ && devices_.getCurrentAudioDevice() != nullptr && devices_.getCurrentAudioDeviceType() == "JACK";
    if (wanted && !transport_.isOpen()) {
        // A client whose server shut down counts as not open, and open() frees it, so the
        // processor lets go first.
        processor_.setExternalTransport(nullptr);
        // The device's own server: the one JACK_DEFAULT_SERVER names, or the default.
        if (transport_.open())
            processor_.setExternalTransport(&transport_);
    } else if (!wanted && transport_.isOpen()) {
        processor_.setExternalTransport(nullptr);
        transport_.close();
    }
}

} // namespace halden
