#pragma once

#include "EditorHost.h"
#include "KitHost.h"
#include "ParameterSet.h"
#include "RateAdaptor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace korvo {
class DrumEngine;
}

// The drum machine as an audio processor: parameters, engine and the work of
// each audio block.
class KorvoProcessor : public juce::AudioProcessor, public halden::EditorHost, public halden::KitHost {
  public:
    KorvoProcessor();
    ~KorvoProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override { return "Korvo"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool canAddBus(bool isInput) const override;
    bool canRemoveBus(bool isInput) const override;
    double getTailLengthSeconds() const override { return 20.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return midiOutputCapable_; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    bool canApplyBusCountChange(bool isInput, bool isAdding, BusProperties& outProperties) override;

    // halden::EditorHost and halden::KitHost
    juce::AudioProcessor& processor() override { return *this; }
    int numVoices() const override { return 16; }
    juce::String voiceId(int index) const override { return korvo::voiceId(index); }
    juce::String voiceName(int index) const override { return korvo::voiceName(index); }
    juce::StringArray voiceParameterIds(int index) const override { return korvo::voiceParameterIds(index); }
    std::optional<double> hostTempo() const override;
    bool isGmNoteMap() const override { return readers_->isGmNoteMap(); }
    juce::StringArray kitParameterIds() const override { return korvo::kitParameterIds(); }
    const std::vector<halden::FactoryKit>& factoryKits() const override { return halden::factoryKits(); }

    juce::AudioProcessorValueTreeState& state() { return state_; }

    // Panel side: a pad press plays the voice at the start of the next block.
    void audition(int voice);
    // Panel side: read and clear what the audio thread left.
    uint32_t takeHitMask() { return hitMask_.exchange(0); }
    float takePeakLevel() { return peakLevel_.exchange(0.0f); }

    bool isMultiOutputCapable() const { return multiOutputCapable_; }
    // Only takes effect when the processor has voice buses.
    void setSeparateOutputs(bool on);
    bool separateOutputs() const { return separateOutputs_.load(); }

  private:
    static BusesProperties makeBuses(bool standalone);

    void resetEngine();
    void readHostPosition();
    void applyMuteMask();
    void playPadPresses();
    void buildRenderTargets(juce::AudioBuffer<float>& buffer);
    void renderStretch(int start, int end);
    void copyIntoExtraMainChannels(juce::AudioBuffer<float>& buffer);
    void meter(juce::AudioBuffer<float>& buffer, int numSamples);
    double effectiveTempo() const;

    const bool standalone_;
    juce::AudioProcessorValueTreeState state_;
    std::unique_ptr<korvo::ParameterReaders> readers_;
    std::unique_ptr<korvo::DrumEngine> engine_;
    korvo::RateAdaptor adaptor_;

    double sampleRate_ = 44100.0;
    bool prepared_ = false;
    bool multiOutputCapable_ = false;
    const bool midiOutputCapable_ = false;
    std::atomic<bool> separateOutputs_{false};
    int64_t sampleClock_ = 0;

    // Host position of the last block.
    bool hostInfo_ = false;
    bool hostPlaying_ = false;
    double hostPpq_ = 0.0;
    std::atomic<double> hostTempo_{0.0};
    std::atomic<bool> hostInfoFlag_{false};
    // The tempo of the pattern the audio thread plays.
    double patternTempo_ = 120.0;

    // Audio thread's memory of what the engine was last given.
    int32_t lastMuteMask_ = -1;
    float lastTempoSent_ = 0.0f;
    bool tempoSent_ = false;
    uint16_t muteMask_ = 0;

    // Render targets, rebuilt each block.
    int mainChannels_ = 0;
    float* outLeft_ = nullptr;
    float* outRight_ = nullptr;
    std::array<float*, 16> voiceOutputs_{};
    uint16_t routingMask_ = 0;
    uint16_t lastRoutingMask_ = 0;

    std::atomic<uint32_t> padPresses_{0};
    std::atomic<uint32_t> hitMask_{0};
    std::atomic<float> peakLevel_{0.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KorvoProcessor)
};
