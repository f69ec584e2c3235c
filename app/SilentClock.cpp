/*
 * Provides an audio device whose own thread calls the audio callback at the pace real hardware
 * would and drops the result. The device type makes it selectable by name in JUCE's device
 * manager, and the last function registers that type and switches to it if nothing else is open.
 * The control methods and the thread share callback_, which is changed and called under
 * callbackLock_.
 */
#include "SilentClock.h"

#include <iostream>
#include <vector>

namespace halden {

namespace {

class SilentClockDevice final : public juce::AudioIODevice, private juce::Thread {
  public:
    SilentClockDevice() : juce::AudioIODevice(kSilentClockType, kSilentClockType), juce::Thread("Silent clock") {}
    ~SilentClockDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {256, 512, 1024}; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open(const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int block) override {
        // Reopening must end the thread first, as the buffers it plays into are reallocated below.
        close();
        rate_ = rate > 0.0 ? rate : 48000.0;
        block_ = block > 0 ? block : 512;
        outputs_ = outputs;
        // Clears the channels above the stereo pair: a request for channels 0 to 3 has highest bit
        // 3, so bits 2 and up go and 0 and 1 remain.
        outputs_.setRange(2, outputs_.getHighestBit() + 1, false);
        left_.assign(static_cast<size_t>(block_), 0.0f);
        right_.assign(static_cast<size_t>(block_), 0.0f);
        open_ = true;
        return {};
    }
    void close() override {
        stop();
        open_ = false;
    }
    bool isOpen() override { return open_; }

    void start(juce::AudioIODeviceCallback* callback) override {
        if (!open_ || callback == nullptr)
            return;
        stop();
        // The callback prepares itself before it is published and the thread starts, so no block
        // reaches it unprepared.
        callback->audioDeviceAboutToStart(this);
        {
            const juce::ScopedLock lock(callbackLock_);
            callback_ = callback;
        }
        startThread(juce::Thread::Priority::high);
    }
    void stop() override {
        // Wakes the thread from its wait and gives it up to two seconds to finish.
        stopThread(2000);
        juce::AudioIODeviceCallback* previous = nullptr;
        {
            const juce::ScopedLock lock(callbackLock_);
            // Taking the pointer out under the lock means a second stop finds null, so
            // audioDeviceStopped is called once per start.
            std::swap(previous, callback_);
        }
        if (previous != nullptr)
            previous->audioDeviceStopped();
    }
    bool isPlaying() override { return callback_ != nullptr; }
    juce::String getLastError() override { return {}; }

    int getCurrentBufferSizeSamples() override { return block_; }
    double getCurrentSampleRate() override { return rate_; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs_; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

  private:
    void run() override {
        // The length of a block in real time: 512 samples at 48000 Hz last about 10.67 ms.
        const double blockMs = 1000.0 * block_ / rate_;
        double next = juce::Time::getMillisecondCounterHiRes();
        while (!threadShouldExit()) {
            float* channels[] = {left_.data(), right_.data()};
            {
                const juce::ScopedLock lock(callbackLock_);
                if (callback_ != nullptr)
                    callback_->audioDeviceIOCallbackWithContext(nullptr, 0, channels, 2, block_, {});
            }
            // Counts from the previous deadline, not from now, so that late wake-ups and rounded
            // waits do not add up to drift.
            next += blockMs;
            const double now = juce::Time::getMillisecondCounterHiRes();
            // When 50 ms late, the missed blocks are played back to back to catch up; when 150 ms
            // late, they are skipped.
            if (next < now - 100.0)
                next = now; // fell far behind (suspended): start again from now
            if (next > now)
                wait(static_cast<int>(next - now));
        }
    }

    double rate_ = 48000.0;
    int block_ = 512;
    bool open_ = false;
    juce::BigInteger outputs_;
    std::vector<float> left_, right_;
    juce::CriticalSection callbackLock_;
    juce::AudioIODeviceCallback* callback_ = nullptr;
};

class SilentClockType final : public juce::AudioIODeviceType {
  public:
    SilentClockType() : juce::AudioIODeviceType(kSilentClockType) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override {
        return wantInputNames ? juce::StringArray() : juce::StringArray(kSilentClockType);
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override {
        // Index 0 is the one output device; -1 means none, as for inputs.
        return device != nullptr && !asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String&) override {
        // An empty name asks for the default device; an unknown one gets null.
        return outputName.isEmpty() || outputName == kSilentClockType ? new SilentClockDevice() : nullptr;
    }
};

} // namespace

std::unique_ptr<juce::AudioIODeviceType> makeSilentClockType() { return std::make_unique<SilentClockType>(); }

void playOnSilentClockWithoutDevice(juce::AudioDeviceManager& devices) {
    // Registered first, because the switch below finds the type by its name.
    devices.addAudioDeviceType(makeSilentClockType());
    if (devices.getCurrentAudioDevice() == nullptr) {
        devices.setCurrentAudioDeviceType(kSilentClockType, true);
        std::cout << "Korvo: no audio device opened; playing on a silent clock." << std::endl;
    }
}

} // namespace halden
