/*
 * Keeps the processor on one time source at a time, worked out again whenever the choice or the
 * audio device changes. The constructor, choose() and the device manager's change messages all end
 * in update(), which lets go of a transport no longer wanted before it opens and follows the next.
 * Hand-overs go through follow(), and the processor gets null before an open transport is closed
 * or disabled.
 */
#include "TransportSync.h"

namespace halden {

namespace {

constexpr const char* kSyncKey = "sync";
constexpr const char* kSendClockKey = "sendClock";

bool isChoice(const juce::String& choice) {
    return choice == "internal" || choice == "jack" || choice == "clock" || choice == "link";
}

} // namespace

TransportSync::TransportSync(juce::AudioDeviceManager& devices, KorvoProcessor& processor, juce::PropertySet* settings)
    : devices_(devices), processor_(processor), settings_(settings) {
    const auto saved = settings_ != nullptr ? settings_->getValue(kSyncKey, "jack") : juce::String("jack");
    // A saved value outside the four choices falls back to "jack"; the settings keep the old text
    // until choose() writes a new one.
    choice_ = isChoice(saved) ? saved : "jack";
    sendClock_ = settings_ != nullptr && settings_->getBoolValue(kSendClockKey, false);
    processor_.setSendMidiClock(sendClock_);
    devices_.addChangeListener(this);
    update();
}

TransportSync::~TransportSync() {
    // The listener goes first, so that no late device change can open a transport again; then the
    // processor lets go of the transport before it is closed or destroyed.
    devices_.removeChangeListener(this);
    processor_.setFollowMidiClock(false);
    follow(nullptr);
    jack_.close();
    link_.reset();
}

bool TransportSync::choose(const juce::String& choice) {
    if (!isChoice(choice))
        return false;
    choice_ = choice;
    if (settings_ != nullptr)
        settings_->setValue(kSyncKey, choice_);
    update();
    return true;
}

void TransportSync::setSendClock(bool on) {
    sendClock_ = on;
    processor_.setSendMidiClock(on);
    if (settings_ != nullptr)
        settings_->setValue(kSendClockKey, on);
}

juce::var TransportSync::describe() const {
    auto object = new juce::DynamicObject();
    object->setProperty("choice", choice_);
    juce::Array<juce::var> options{"internal"};
    if (jackDevice())
        options.add("jack");
    options.add("clock");
    options.add("link");
    object->setProperty("options", options);
    object->setProperty("sendClock", sendClock_);
    return object;
}

bool TransportSync::jackDevice() const {
    // The type name alone does not show that a device is open, hence the null test.
    return devices_.getCurrentAudioDevice() != nullptr && devices_.getCurrentAudioDeviceType() == "JACK";
}

void TransportSync::follow(ExternalTransport* transport) {
    // update() runs on every device change; the comparison keeps it from handing the processor a
    // transport it already has.
    if (following_ != transport) {
        processor_.setExternalTransport(transport);
        following_ = transport;
    }
}

void TransportSync::update() {
    const bool wantJack = choice_ == "jack" && jackDevice();
    const bool wantLink = choice_ == "link";
    processor_.setFollowMidiClock(choice_ == "clock");

    if (!wantJack && jack_.isOpen()) {
        follow(nullptr);
        jack_.close();
    }
    if (!wantLink && link_ != nullptr && link_->enabled()) {
        follow(nullptr);
        link_->enable(false);
    }

    if (wantJack) {
        // The device's own server: the one JACK_DEFAULT_SERVER names, or the default.
        if (!jack_.isOpen()) {
            follow(nullptr);
            jack_.open();
        }
        follow(jack_.isOpen() ? &jack_ : nullptr);
    } else if (wantLink) {
        if (link_ == nullptr)
            link_ = std::make_unique<LinkTransport>(processor_.copyPattern().bpm);
        if (auto* device = devices_.getCurrentAudioDevice(); device != nullptr && device->getCurrentSampleRate() > 0) {
            // For example, 256 samples of latency and a 512-sample buffer at 48 kHz make 768
            // samples, or 16000 microseconds.
            const double samples = device->getOutputLatencyInSamples() + device->getCurrentBufferSizeSamples();
            link_->setOutputLatency(
                std::chrono::microseconds(static_cast<int64_t>(samples * 1e6 / device->getCurrentSampleRate())));
        }
        link_->enable(true);
        follow(link_.get());
    } else {
        follow(nullptr);
    }
}

} // namespace halden
