#pragma once

#include "EditorHost.h"
#include "ExternalTransport.h"
#include "KitHost.h"
#include "KitState.h"
#include "LearnedControls.h"
#include "MidiClock.h"
#include "MidiOutput.h"
#include "ParameterSet.h"
#include "PatternPlayer.h"
#include "PatternStore.h"
#include "RateAdaptor.h"
#include "Sequencer.h"
#include "Voices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace korvo {
class DrumEngine;
}

namespace halden {

// The drum machine as an audio processor: parameters, engine and the work of
// each audio block.
class KorvoProcessor : public juce::AudioProcessor, public EditorHost, public KitHost {
  public:
    // MIDI output is a property of the build; this application keeps it off.
    // Makes the editor; without one the framework's generic editor stands in.
    using EditorFactory = std::function<juce::AudioProcessorEditor*(KorvoProcessor&)>;

    explicit KorvoProcessor(bool midiOutputCapable = false, EditorFactory editorFactory = {});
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
    bool restoreState(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    bool canApplyBusCountChange(bool isInput, bool isAdding, BusProperties& outProperties) override;

    // halden::EditorHost and halden::KitHost
    juce::AudioProcessor& processor() override { return *this; }
    std::unique_ptr<juce::XmlElement> createPresetXml() override;
    bool applyPresetXml(const juce::XmlElement& element) override;
    int numVoices() const override { return korvo::kNumVoices; }
    juce::String voiceId(int index) const override { return halden::voiceId(index); }
    juce::String voiceName(int index) const override { return halden::voiceName(index); }
    juce::StringArray voiceParameterIds(int index) const override { return halden::voiceParameterIds(index); }
    std::optional<double> hostTempo() const override;
    bool isGmNoteMap() const override { return readers_->isGmNoteMap(); }
    // The mute switches as a lane mask, and the bars between automatic fills
    // (0, 2, 4, 8 or 16), as the parameters hold them now.
    uint16_t muteMask() const { return readers_->muteMask(); }
    int fillEveryBars() const { return readers_->fillEveryBars(); }
    int voiceToNote(int voice, bool gm) const override;
    int noteToVoice(int note, bool gm) const override;
    korvo::PatternSnapshot patternSnapshot() const override;
    std::vector<korvo::SongPart> songSnapshot() const override;
    std::unique_ptr<juce::AudioProcessor> makeRenderClone(double tempo) override;
    void stopSequencer(juce::AudioProcessor& clone) override;
    bool renderMixParts(juce::AudioProcessor& clone) override;
    bool shareRenderVoices(juce::AudioProcessor& clone, juce::AudioProcessor& helper,
                           std::shared_ptr<korvo::VoiceRelay> relay) override;

    juce::File dragFolder() override;
    juce::StringArray kitParameterIds() const override { return halden::kitParameterIds(); }
    const std::vector<halden::FactoryKit>& factoryKits() const override { return halden::factoryKits(); }

    juce::AudioProcessorValueTreeState& state() { return state_; }
    halden::KitState& kitState() { return kitState_; }
    // The parameter tree with the program's own properties and the sequencer:
    // the saved state (or the preset) before the kit's identity is added.
    juce::ValueTree stateTree(bool forPreset);

    // Editor geometry, saved with the state.
    float editorScale() const { return editorScale_.load(); }
    void setEditorScale(float scale) { editorScale_.store(scale); }
    juce::Point<int> editorSize() const { return {editorWidth_.load(), editorHeight_.load()}; }
    void setEditorSize(int width, int height) {
        editorWidth_.store(width);
        editorHeight_.store(height);
    }

    // Panel side: a pad press plays the voice at the start of the next block.
    void audition(int voice);
    // Panel side: read and clear what the audio thread left.
    uint32_t takeHitMask() { return hitMask_.exchange(0); }
    float takePeakLevel() { return peakLevel_.exchange(0.0f); }

    // Pattern operations (message thread).
    void setLane(const juce::Array<juce::var>& args);
    // The steps an editor touched, on the lane as it is now; false (and
    // nothing changed) for arguments that do not read.
    bool setSteps(const juce::Array<juce::var>& args);
    // A chance, condition, timing and repeats for the steps of a mask; a
    // lane's repeat fade; the pattern's seed. Each false (and nothing
    // changed) for arguments that do not read.
    bool setStepDetail(const juce::Array<juce::var>& args);
    bool setRepeatFade(const juce::Array<juce::var>& args);
    bool setSeed(const juce::Array<juce::var>& args);
    void setMutes(int mask);
    void setSolos(int mask);
    void setBpm(double bpm);
    void setSwing(double swing);
    void setAccentAmount(double amount);
    void setSequencerEnabled(bool enabled);
    void pressFill();
    void setFillEvery(int bars);
    void play();
    void stop();
    void setPattern(const korvo::Pattern& pattern);
    korvo::Pattern copyPattern() const { return pattern_.copy(); }
    // Moves on with every change an editor would show, from anywhere.
    uint64_t patternRevision() const { return pattern_.revision(); }

    // Sequencer position as the panel shows it.
    const korvo::Sequencer& sequencer() const { return sequencer_; }

    // The bank of patterns and the song (message thread). Bank operations
    // take a pattern index 0-15 and are false (nothing changed) for one out
    // of range. Selecting shows a pattern to the editor and, outside song
    // mode, asks for it to play.
    korvo::PatternBank patternBank() const { return pattern_.bank(); }
    bool selectPattern(int index);
    bool clearPattern(int index);
    bool renamePattern(int index, const juce::String& name);
    bool putPattern(int index, const korvo::PatternLanes& lanes);
    void setPatternChangeAtOnce(bool atOnce);
    void setSelectOctave(int octave);
    void setSong(const korvo::Song& song);
    // The whole bank as a saved state or preset has it; the transport stops.
    void setBank(const korvo::PatternBank& bank);
    // What plays, as the panel shows it.
    const korvo::PatternPlayer& patternPlayer() const { return patternPlayer_; }

    // The user's choice to send MIDI; only effective in builds that can.
    void setMidiOutput(bool on) { midiOutputOption_.store(on); }
    bool midiOutput() const { return midiOutputOption_.load(); }

    // Running as the standalone application rather than inside a plug-in host.
    bool isStandalone() const { return standalone_; }
    // The standalone's transport outside the program (JACK's, say), or null
    // for its own. Followed as a plug-in follows its host while it is there;
    // play and stop start and stop it too. Message thread; once this returns
    // no block uses the one it replaced.
    void setExternalTransport(ExternalTransport* transport);
    // What gives the tempo now: "host" (a plug-in's host), the external
    // transport's name while it is there, or "internal"; and the transport's
    // peers, -1 where there are none to count. Message thread.
    juce::String syncSource() const;
    int syncPeers() const;
    // Follows the MIDI clock that comes in (start, continue, stop, song
    // position, tempo) as a host's transport while it comes; sends MIDI
    // clock for the sequencer with the MIDI it plays (the standalone's MIDI
    // output, or a plug-in's that sends MIDI). Both off at first.
    void setFollowMidiClock(bool on) { followClock_.store(on); }
    // The last program change that came in since the last call, with the
    // bank selected before it (controller 0, or 32 while 0 is at 0; bank 0
    // until one came): {bank, program}. Message thread.
    std::optional<std::pair<int, int>> takeProgramChange();
    void setSendMidiClock(bool on) { sendClock_.store(on); }

    // MIDI learn: arming, the map and its edits (message thread; the audio
    // thread plays the map). Saved with the state.
    LearnedControls& learnedControls() { return learned_; }
    // Message thread: learns what the armed target caught, tells the host
    // about parameters learned controls moved and presses the buttons they
    // pressed. Returns whether the map changed.
    bool applyLearnedControls();
    // The kit steps learned buttons asked for since the last call: the
    // number of kits forward (negative: back). Message thread.
    int takeLearnedKitSteps() { return learnedKitSteps_.exchange(0); }
    // A tap of the panel's tap-tempo button, timed by the message thread.
    void tapTempo(double seconds);
    bool isMultiOutputCapable() const { return multiOutputCapable_; }
    // Only takes effect when the processor has voice buses.
    void setSeparateOutputs(bool on);
    bool separateOutputs() const { return separateOutputs_.load(); }

  private:
    // The audio thread's side of the learned controls.
    struct LearnedSink final : korvo::LearnSink {
        explicit LearnedSink(KorvoProcessor& p) : processor(p) {}
        int current(const korvo::LearnTarget& target) const override;
        void apply(const korvo::LearnEffect& effect) override;
        KorvoProcessor& processor;
    };
    // The message thread's.
    struct LearnedHandler final : LearnedControls::Handler {
        explicit LearnedHandler(KorvoProcessor& p) : processor(p) {}
        void learnedParameter(int row, int value, uint32_t hold) override;
        void learnedAction(korvo::LearnAction action, int index, double value) override;
        KorvoProcessor& processor;
    };

    static BusesProperties makeBuses(bool standalone);

    void resetEngine();
    void readHostPosition();
    void applyMuteMask();
    void playPadPresses();
    void playStep(const korvo::Sequencer::StepTrigger& step);
    void handleMidiInput(const juce::MidiMessageMetadata& event, int position);
    void setParameterWithGesture(const juce::String& id, float plainValue);
    void buildRenderTargets(juce::AudioBuffer<float>& buffer);
    void renderStretch(int start, int end);
    void renderPiece(int start, int end);
    void copyIntoExtraMainChannels(juce::AudioBuffer<float>& buffer);
    void meter(juce::AudioBuffer<float>& buffer, int numSamples);

    const bool standalone_;
    EditorFactory editorFactory_;
    juce::AudioProcessorValueTreeState state_;
    std::unique_ptr<ParameterReaders> readers_;
    halden::KitState kitState_{*this};
    std::atomic<float> editorScale_{1.0f};
    std::atomic<int> editorWidth_{0}, editorHeight_{0};
    std::unique_ptr<korvo::DrumEngine> engine_;
    korvo::RateAdaptor adaptor_;

    double sampleRate_ = 44100.0;
    bool prepared_ = false;
    bool multiOutputCapable_ = false;
    const bool midiOutputCapable_;
    std::atomic<bool> midiOutputOption_{false};
    std::atomic<bool> separateOutputs_{false};
    int64_t sampleClock_ = 0;

    // Host position of the last block.
    korvo::Sequencer::HostPosition host_;
    std::atomic<ExternalTransport*> externalTransport_{nullptr};
    std::atomic<bool> followClock_{false}, sendClock_{false};
    korvo::MidiClockFollower clockFollower_;
    korvo::MidiClockSender clockSender_;
    // Audio thread's bank select; the last program change as bank * 128 +
    // program, -1 once taken.
    int bankMsb_ = 0, bankLsb_ = 0;
    std::atomic<int32_t> programChange_{-1};
    std::atomic<double> hostTempo_{0.0};

    LearnedControls learned_;
    LearnedSink learnedSink_{*this};
    std::atomic<int> learnedKitSteps_{0};
    korvo::TapTempo panelTaps_;

    korvo::PatternStore pattern_;
    korvo::Pattern audioPattern_;
    uint64_t patternSeen_ = ~uint64_t{0}; // the publication audioPattern_ was taken from
    // The audio thread's copy of the bank, and the publication each pattern
    // was last taken from.
    std::array<korvo::PatternLanes, korvo::kPatterns> audioBank_{};
    std::array<uint64_t, korvo::kPatterns> bankSeen_{};
    korvo::BankSettings audioBankSettings_;
    korvo::Sequencer sequencer_;
    korvo::PatternPlayer patternPlayer_{audioPattern_};
    uint32_t songEndsAtPlay_ = 0; // message thread: the song's ends seen by the last play
    korvo::MidiOutput midiOut_;

    // Audio thread's memory of what the engine was last given.
    int32_t lastMuteMask_ = -1;
    float lastTempoSent_ = 0.0f;
    bool tempoSent_ = false;
    uint16_t muteMask_ = 0;

    // Render targets, rebuilt each block.
    int mainChannels_ = 0;
    float* outLeft_ = nullptr;
    float* outRight_ = nullptr;
    std::array<float*, korvo::kNumVoices> voiceOutputs_{};
    // Render clones only: the mix's parts, in channels 2 and on.
    std::atomic<bool> mixParts_{false};
    std::array<float*, korvo::kPartChannels> partOutputs_{};
    bool partsOn_ = false;
    uint16_t routingMask_ = 0;
    uint16_t lastRoutingMask_ = 0;

    // Holds the MIDI file made for dragging; deleted with the processor.
    juce::File dragFolder_;

    std::atomic<uint32_t> padPresses_{0};
    std::atomic<uint32_t> hitMask_{0};
    std::atomic<float> peakLevel_{0.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KorvoProcessor)
};

} // namespace halden
