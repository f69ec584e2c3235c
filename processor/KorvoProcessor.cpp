/*
 * Turns parameters, patterns, MIDI and an outside clock or position into drum sound and outgoing
 * MIDI, one block at a time. Each block first settles the pattern, position, tempo, mutes and
 * output pointers in members that the helper methods then read, so the order of calls in
 * processBlock matters. Audio is rendered in stretches between incoming MIDI events, and the
 * sequencer splits those again at its steps. Other threads leave requests and pick up results
 * through atomics. For offline rendering, the processor can make a copy of itself from its own
 * saved state.
 */
#include "KorvoProcessor.h"

#include "DrumEngine.h"
#include "MidiNoteMap.h"
#include "ProductIdentity.h"
#include "StateFormat.h"
#include "Voices.h"

#include <cmath>

namespace halden {

namespace {

// The main bus and one for each voice.
constexpr int kMaxOutputBuses = 1 + korvo::kNumVoices;

bool isStandaloneBuild() {
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
}

} // namespace

// Voice buses start disabled. A standalone gets the main output alone, which also makes
// multiOutputCapable_ false in the constructor.
KorvoProcessor::BusesProperties KorvoProcessor::makeBuses(bool standalone) {
    BusesProperties buses;
    buses = buses.withOutput("Main", juce::AudioChannelSet::stereo(), true);
    if (!standalone)
        for (auto name : korvo::kVoiceBusNames)
            buses = buses.withOutput(juce::String(name.data(), name.size()), juce::AudioChannelSet::stereo(), false);
    return buses;
}

KorvoProcessor::KorvoProcessor(bool midiOutputCapable, EditorFactory editorFactory)
    : juce::AudioProcessor(makeBuses(isStandaloneBuild())), standalone_(isStandaloneBuild()),
      editorFactory_(std::move(editorFactory)), state_(*this, nullptr, "KorvoState", createParameterLayout()),
      midiOutputCapable_(midiOutputCapable) {
    // The engine is created for 44100 Hz and stays so; prepareToPlay gives the actual rate to the
    // adaptor, not to the engine.
    engine_ = korvo::DrumEngine::create(44100.0f);
    adaptor_.prepare(44100.0);
    multiOutputCapable_ = getBusCount(false) >= 2;
    readers_ = std::make_unique<ParameterReaders>(state_);
    sequencer_.setPatternChanges(&patternPlayer_);
    kitState_.resetToFirstFactoryKit();
}

KorvoProcessor::~KorvoProcessor() {
    engine_.reset();
    if (dragFolder_ != juce::File())
        dragFolder_.deleteRecursively();
}

void KorvoProcessor::prepareToPlay(double sampleRate, int) {
    // A rate of zero or below becomes 44100, since event times are later divided by it.
    sampleRate_ = sampleRate > 0.0 ? sampleRate : 44100.0;
    resetEngine();
    sampleClock_ = 0;
    // Until this is set, processBlock gives silence, so the engine and the adaptor are made ready
    // first.
    prepared_ = true;
    setLatencySamples(korvo::RateAdaptor::latencyFor(sampleRate_));
}

void KorvoProcessor::reset() { resetEngine(); }

// Clears every sound while keeping the engine's settings, and makes the next
// block hand the engine its mute mask and tempo again.
void KorvoProcessor::resetEngine() {
    engine_->reset();
    readers_->feedAll(*engine_);
    // No 16-bit mask equals -1, so even an empty mask is sent again.
    lastMuteMask_ = -1;
    tempoSent_ = false;
    adaptor_.prepare(sampleRate_);
    lastRoutingMask_ = 0;
    padPresses_.exchange(0);
    sequencer_.restart();
    midiOut_.requestFlush();
}

// Leaves a bit for the next block's playPadPresses. Two presses of one pad before that block merge
// into a single hit, and a voice number out of range is moved to the nearest valid one.
void KorvoProcessor::audition(int voice) {
    const int v = juce::jlimit(0, korvo::kNumVoices - 1, voice);
    padPresses_.fetch_or(1u << v);
}

void KorvoProcessor::setSeparateOutputs(bool on) {
    if (multiOutputCapable_)
        separateOutputs_.store(on);
}

std::optional<double> KorvoProcessor::hostTempo() const {
    const double tempo = hostTempo_.load();
    if (sequencer_.hostInfoFlag() && tempo > 0.0)
        return tempo;
    return std::nullopt;
}

void KorvoProcessor::setExternalTransport(ExternalTransport* transport) {
    // JUCE holds the callback lock around processBlock, so once this method returns no block is
    // still using the previous transport.
    const juce::ScopedLock lock(getCallbackLock());
    externalTransport_.store(transport);
}

// Unpacks what handleMidiInput stored as bank * 128 + program: 133 gives bank 1, program 5. The
// exchange hands out each change once, and a change that arrives before the last one was taken
// replaces it.
std::optional<std::pair<int, int>> KorvoProcessor::takeProgramChange() {
    const int32_t change = programChange_.exchange(-1, std::memory_order_acquire);
    if (change < 0)
        return std::nullopt;
    return std::pair{change / 128, change % 128};
}

// The tests follow the order in which readHostPosition chooses its source; change both together,
// or the panel names a source that is not the one followed.
juce::String KorvoProcessor::syncSource() const {
    if (!sequencer_.hostInfoFlag())
        return "internal";
    if (followClock_.load())
        return "clock";
    if (!standalone_)
        return "host";
    const auto* transport = externalTransport_.load();
    return transport != nullptr ? transport->name() : "internal";
}

int KorvoProcessor::syncPeers() const {
    const auto* transport = externalTransport_.load();
    return standalone_ && transport != nullptr ? transport->peers() : -1;
}

// Fills host_ from a single source: the MIDI clock if followed, else the external transport in a
// standalone, else the host's play head. A chosen source with nothing to report leaves host_
// cleared; the next one is not tried. A NaN ppq means that the position in beats is unknown.
void KorvoProcessor::readHostPosition() {
    host_ = {};
    host_.ppq = std::numeric_limits<double>::quiet_NaN();
    if (followClock_.load(std::memory_order_relaxed)) {
        if (const auto clock = clockFollower_.position(audioPattern_.bpm)) {
            host_.present = true;
            host_.playing = clock->playing;
            host_.tempo = clock->tempo;
            host_.ppq = clock->ppq;
        }
    } else if (standalone_) {
        if (auto* transport = externalTransport_.load()) {
            if (const auto where = transport->position()) {
                host_.present = true;
                // When the transport does not say whether it plays, the pattern's own started
                // state decides.
                host_.playing = where->playing.value_or(audioPattern_.started);
                if (std::isfinite(where->tempo) && where->tempo > 0.0)
                    host_.tempo = where->tempo;
                // A transport of frames only: its time at the tempo played.
                const double tempo = host_.tempo > 0.0 ? host_.tempo : audioPattern_.bpm;
                // For example, 3 seconds at 120 beats a minute give a position of 6 quarter notes.
                host_.ppq = std::isfinite(where->ppq) ? where->ppq : where->seconds * tempo / 60.0;
            }
        }
    } else {
        if (auto* head = getPlayHead()) {
            if (const auto position = head->getPosition()) {
                host_.present = true;
                if (const auto bpm = position->getBpm(); bpm && std::isfinite(*bpm) && *bpm > 0.0)
                    host_.tempo = *bpm;
                if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite(*ppq))
                    host_.ppq = *ppq;
                host_.playing = position->getIsPlaying();
            }
        }
    }
    // Published for hostTempo(), which treats 0 as no tempo.
    hostTempo_.store(host_.tempo);
}

// Solos add mutes and never lift one. With only voice 2 soloed, the solo part is 0xFFFB; if voice
// 2 is also muted, the result is 0xFFFF and nothing sounds. Must run before the block's triggers,
// which test muteMask_ themselves.
void KorvoProcessor::applyMuteMask() {
    muteMask_ = readers_->muteMask();
    if (audioPattern_.solos != 0)
        muteMask_ = static_cast<uint16_t>(muteMask_ | (~audioPattern_.solos & 0xFFFFu));
    if (static_cast<int32_t>(muteMask_) != lastMuteMask_) {
        engine_->setMuteMask(muteMask_);
        lastMuteMask_ = muteMask_;
    }
}

// Takes all waiting presses at once and triggers them before anything is rendered, so they start
// with the block. A press on a muted voice is used up here, not kept for later.
void KorvoProcessor::playPadPresses() {
    const uint32_t presses = padPresses_.exchange(0);
    for (unsigned v = 0; v < korvo::kNumVoices; ++v) {
        if (!((presses >> v) & 1u) || ((muteMask_ >> v) & 1u))
            continue;
        engine_->trigger(v, 110, 1.0f);
        hitMask_.fetch_or(1u << v);
        if (midiOut_.sending())
            midiOut_.scheduleNote(0, korvo::voiceToNote(static_cast<int>(v), readers_->isGmNoteMap()), 110);
    }
}

// Called back by the sequencer in the middle of a stretch. An accent raises both velocity and
// gain: an accentAmount of 0.5 gives a gain of 1.5. The MIDI note carries the velocity only. A
// muted step gives no sound, no hit mark and no note.
void KorvoProcessor::playStep(const korvo::Sequencer::StepTrigger& step) {
    if ((muteMask_ >> step.voice) & 1u)
        return;
    const int velocity = step.accented ? korvo::accentedVelocity(step.velocity) : step.velocity;
    const float gain = step.accented ? static_cast<float>(1.0 + audioPattern_.accentAmount) : 1.0f;
    engine_->trigger(static_cast<unsigned>(step.voice), velocity, gain);
    hitMask_.fetch_or(1u << step.voice);
    if (midiOut_.sending())
        midiOut_.scheduleNote(step.offset, korvo::voiceToNote(step.voice, readers_->isGmNoteMap()), velocity);
}

// Offers each short message to its takers in turn: the learned controls, the pattern-choosing
// notes, then voices and controllers. Whoever takes it ends the search. Longer messages, such as
// system exclusive, are dropped before getMessage, which would have to allocate for them.
void KorvoProcessor::handleMidiInput(const juce::MidiMessageMetadata& event, int position) {
    if (event.numBytes > 3)
        return;
    if (learned_.take(event.data, event.numBytes, static_cast<double>(sampleClock_ + position) / sampleRate_,
                      learnedSink_))
        return;
    const auto message = event.getMessage();
    // The notes that choose patterns, when they are on, play no voice.
    const int octave = audioBankSettings_.selectOctave;
    // With selectOctave at 2 the range starts at note 24, so note 30 chooses pattern 6. A negative
    // octave turns this off. Note-offs in the range are swallowed too.
    if (octave >= 0 && message.isNoteOnOrOff() && message.getNoteNumber() >= 12 * octave &&
        message.getNoteNumber() < 12 * octave + korvo::kPatterns) {
        if (message.isNoteOn())
            patternPlayer_.choose(message.getNoteNumber() - 12 * octave);
        return;
    }
    // JUCE counts a note-on of velocity 0 as a note-off, so it triggers nothing. Unlike pads and
    // steps, notes played from outside are not scheduled on the MIDI output.
    if (message.isNoteOn()) {
        const int voice = korvo::noteToVoice(message.getNoteNumber(), readers_->isGmNoteMap());
        if (voice >= 0 && !((muteMask_ >> voice) & 1u)) {
            engine_->trigger(static_cast<unsigned>(voice), message.getVelocity(), 1.0f);
            hitMask_.fetch_or(1u << voice);
        }
    } else if (message.isController() && (message.getControllerNumber() == 0 || message.getControllerNumber() == 32)) {
        (message.getControllerNumber() == 0 ? bankMsb_ : bankLsb_) = message.getControllerValue();
    } else if (message.isProgramChange()) {
        // Controller 0 picks the bank, or controller 32 while 0 is at 0.
        const int bank = bankMsb_ != 0 ? bankMsb_ : bankLsb_;
        programChange_.store(bank * 128 + message.getProgramChangeNumber(), std::memory_order_release);
    } else if (message.isAllSoundOff()) {
        resetEngine();
        // resetEngine leaves the mask to be sent by the next block, but the rest of this block is
        // still to be rendered, so it is handed over now.
        engine_->setMuteMask(muteMask_);
        lastMuteMask_ = muteMask_;
        midiOut_.endAllAt(position);
    }
}

void KorvoProcessor::buildRenderTargets(juce::AudioBuffer<float>& buffer) {
    const int channels = buffer.getNumChannels();
    mainChannels_ = channels;
    // With several outputs the buffer holds the channels of all enabled buses. A stereo main and
    // one stereo voice bus make 4 channels, of which 2 are the main output's.
    if (multiOutputCapable_)
        mainChannels_ = juce::jmin(mainChannels_, getChannelCountOfBus(false, 0));
    outLeft_ = buffer.getWritePointer(0);
    outRight_ = mainChannels_ >= 2 ? buffer.getWritePointer(1) : nullptr;

    partsOn_ = mixParts_.load(std::memory_order_relaxed) && channels >= 2 + korvo::kPartChannels;
    if (partsOn_) {
        // Keeps copyIntoExtraMainChannels from writing over the parts, which begin at channel 2.
        mainChannels_ = 2;
        for (int c = 0; c < korvo::kPartChannels; ++c)
            partOutputs_[static_cast<size_t>(c)] = buffer.getWritePointer(2 + c);
    }

    voiceOutputs_.fill(nullptr);
    routingMask_ = 0;
    if (multiOutputCapable_ && separateOutputs_.load(std::memory_order_relaxed)) {
        // Bus 0 is the main output, so voice v belongs to bus v + 1. A voice whose bus is missing,
        // disabled or outside the buffer keeps a null pointer and a clear routing bit.
        for (int v = 0; v < korvo::kNumVoices; ++v) {
            auto* bus = getBus(false, v + 1);
            if (bus == nullptr || !bus->isEnabled() || bus->getNumberOfChannels() == 0)
                continue;
            const int first = bus->getChannelIndexInProcessBlockBuffer(0);
            if (first <= 0 || first >= channels)
                continue;
            voiceOutputs_[static_cast<size_t>(v)] = buffer.getWritePointer(first);
            routingMask_ = static_cast<uint16_t>(routingMask_ | (1u << v));
        }
    }
    // The adaptor's voice history belongs to the earlier routing, so any change of the mask
    // discards it.
    if (routingMask_ != lastRoutingMask_) {
        adaptor_.resetVoiceHistory();
        lastRoutingMask_ = routingMask_;
    }
}

// Renders samples start up to, but not including, end. Two MIDI events on the same sample make an
// empty stretch, which is skipped. The sequencer calls playStep for steps and renderPiece for the
// audio; both get offsets counted from the start of the block.
void KorvoProcessor::renderStretch(int start, int end) {
    if (end <= start)
        return;
    sequencer_.renderStretch(
        audioPattern_, start, end - start, [this](const korvo::Sequencer::StepTrigger& step) { playStep(step); },
        [this](int offset, int length) { renderPiece(offset, offset + length); });
}

void KorvoProcessor::renderPiece(int start, int end) {
    std::array<float*, korvo::kNumVoices> voices{};
    // An unrouted voice must stay null: adding start to a null pointer would make it look like a
    // real output.
    for (size_t v = 0; v < voices.size(); ++v)
        voices[v] = voiceOutputs_[v] != nullptr ? voiceOutputs_[v] + start : nullptr;
    std::array<float*, korvo::kPartChannels> parts{};
    if (partsOn_)
        for (size_t c = 0; c < parts.size(); ++c)
            parts[c] = partOutputs_[c] + start;
    adaptor_.render(*engine_, outLeft_ + start, outRight_ != nullptr ? outRight_ + start : nullptr, voices.data(),
                    partsOn_ ? parts.data() : nullptr, end - start);
}

// Even channels repeat the left channel and odd ones the right, so channel 4 takes channel 0 and
// channel 5 takes channel 1.
void KorvoProcessor::copyIntoExtraMainChannels(juce::AudioBuffer<float>& buffer) {
    for (int c = 2; c < mainChannels_; ++c)
        buffer.copyFrom(c, 0, buffer, c % 2, 0, buffer.getNumSamples());
}

// Besides measuring, this completes the voice buses: each voice is rendered into the first channel
// of its bus, and the loop below copies it to the others.
void KorvoProcessor::meter(juce::AudioBuffer<float>& buffer, int numSamples) {
    auto peakOf = [numSamples](const float* data) {
        float peak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            peak = juce::jmax(peak, std::abs(data[i]));
        return peak;
    };
    float peak = peakOf(outLeft_);
    if (outRight_ != nullptr)
        peak = juce::jmax(peak, peakOf(outRight_));
    for (int v = 0; v < korvo::kNumVoices; ++v) {
        if (!((routingMask_ >> v) & 1u))
            continue;
        // Not checked for null, because buildRenderTargets set the routing bit in this same block
        // only for a bus it had found.
        auto* bus = getBus(false, v + 1);
        const int first = bus->getChannelIndexInProcessBlockBuffer(0);
        for (int c = 1; c < bus->getNumberOfChannels(); ++c)
            if (first + c < buffer.getNumChannels())
                buffer.copyFrom(first + c, 0, buffer, first, 0, numSamples);
        peak = juce::jmax(peak, peakOf(voiceOutputs_[static_cast<size_t>(v)]));
    }
    float current = peakLevel_.load(std::memory_order_relaxed);
    // Only ever raises the stored level: a block peak of 0.5 leaves a stored 0.8 alone. A failed
    // exchange reloads current, so the test repeats against the newest value and the body has
    // nothing to do.
    while (peak > current && !peakLevel_.compare_exchange_weak(current, peak)) {
    }
}

void KorvoProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    if (!prepared_ || buffer.getNumChannels() == 0) {
        // Otherwise the input events would remain in the buffer as output.
        midi.clear();
        return;
    }
    const int numSamples = buffer.getNumSamples();

    readers_->feedChanged(*engine_);
    learned_.beginBlock();
    // Must come before readHostPosition, which uses the pattern's tempo and started state.
    pattern_.trySnapshot(audioPattern_, audioBankSettings_, &patternSeen_);
    const uint32_t bankChanged = pattern_.refreshBank(audioBank_, bankSeen_);
    if (followClock_.load(std::memory_order_relaxed)) {
        clockFollower_.beginBlock(sampleClock_, sampleRate_);
        // System messages for the whole block are gathered before the position is asked for below.
        // A data byte that the event lacks is passed as 0.
        for (const auto event : midi)
            if (event.numBytes >= 1 && event.data[0] >= 0xF0)
                clockFollower_.take(event.samplePosition, event.data[0], event.numBytes > 1 ? event.data[1] : 0,
                                    event.numBytes > 2 ? event.data[2] : 0);
    }
    readHostPosition();
    const int fillEvery = readers_->fillEveryBars();
    const bool fillPressed = readers_->takeFillRequest();
    // Both calls need the host_ just filled in, and the pattern player works on the sequencer
    // before the sequencer begins its own block.
    patternPlayer_.beginBlock(audioBank_, bankChanged, audioBankSettings_, host_, sequencer_);
    sequencer_.beginBlock(audioPattern_, sampleRate_, host_, fillEvery, fillPressed);

    const auto tempo = static_cast<float>(sequencer_.effectiveTempo());
    // The flag forces a send after a reset, even when the tempo equals the last one sent.
    if (!tempoSent_ || tempo != lastTempoSent_) {
        engine_->setTempo(tempo);
        lastTempoSent_ = tempo;
        tempoSent_ = true;
    }

    applyMuteMask();
    midiOut_.beginBlock(midiOutputCapable_ && midiOutputOption_.load(std::memory_order_relaxed), sampleRate_,
                        sequencer_.effectiveTempo(), sequencer_.running(), sampleClock_);
    playPadPresses();
    buildRenderTargets(buffer);

    // Render up to each incoming MIDI event, then let it play.
    int position = 0;
    for (const auto metadata : midi) {
        // Keeps positions from running backwards or past the block: in a block of 512 samples, an
        // event marked 600 is handled at 512, after all the audio.
        const int at = juce::jlimit(position, numSamples, metadata.samplePosition);
        renderStretch(position, at);
        position = at;
        handleMidiInput(metadata, at);
    }
    // The rest after the last event, or the whole block when there were none.
    renderStretch(position, numSamples);

    copyIntoExtraMainChannels(buffer);
    meter(buffer, numSamples);

    // The input has been fully read by now; from here on the same buffer collects the output.
    midi.clear();
    // Clock first: a start goes before the notes on its sample.
    clockSender_.block((midiOutputCapable_ || standalone_) && sendClock_.load(std::memory_order_relaxed),
                       sequencer_.running(),
                       host_.present && std::isfinite(host_.ppq) ? std::optional<double>(host_.ppq) : std::nullopt,
                       sequencer_.effectiveTempo(), sampleRate_, numSamples,
                       [&midi](int offset, uint8_t status, uint8_t data1, uint8_t data2) {
                           // A song position message has two data bytes; the sender's other
                           // messages are a lone status byte.
                           const int size = status == korvo::kMidiSongPosition ? 3 : 1;
                           const uint8_t bytes[] = {status, data1, data2};
                           midi.addEvent(bytes, size, offset);
                       });
    midiOut_.endBlock(numSamples, [&midi](int offset, uint8_t status, uint8_t data1, uint8_t data2) {
        midi.addEvent(juce::MidiMessage(status, data1, data2), offset);
    });
    // Advanced last, since everything above takes sampleClock_ as the time of the block's first
    // sample.
    sampleClock_ += numSamples;
}

bool KorvoProcessor::canAddBus(bool isInput) const {
    return !isInput && multiOutputCapable_ && getBusCount(false) < kMaxOutputBuses;
}

// A count of 1 is the main output alone, which must stay.
bool KorvoProcessor::canRemoveBus(bool isInput) const {
    return !isInput && multiOutputCapable_ && getBusCount(false) > 1;
}

bool KorvoProcessor::isBusesLayoutSupported(const BusesLayout& layout) const {
    if (!layout.inputBuses.isEmpty() && !layout.getMainInputChannelSet().isDisabled())
        return false;
    const auto main = layout.getMainOutputChannelSet();
    if (main != juce::AudioChannelSet::mono() && main != juce::AudioChannelSet::stereo())
        return false;
    if (layout.outputBuses.size() > kMaxOutputBuses)
        return false;
    // Voice buses may be switched off, but mono is refused; only the main output may be mono.
    for (int i = 1; i < layout.outputBuses.size(); ++i) {
        const auto& set = layout.outputBuses.getReference(i);
        if (!set.isDisabled() && set != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

bool KorvoProcessor::canApplyBusCountChange(bool isInput, bool isAdding, BusProperties& outProperties) {
    if (isInput || !multiOutputCapable_)
        return false;
    const int count = getBusCount(false);
    if (isAdding) {
        if (count >= kMaxOutputBuses)
            return false;
        // The new bus gets index count, and voice names start at bus 1. With the main output and
        // two voice buses, count is 3 and the name is the one at index 2.
        const auto name = korvo::kVoiceBusNames[static_cast<size_t>(juce::jlimit(0, korvo::kNumVoices - 1, count - 1))];
        outProperties.busName = juce::String(name.data(), name.size());
        outProperties.defaultLayout = juce::AudioChannelSet::stereo();
        outProperties.isActivatedByDefault = true;
        return true;
    }
    return count >= 2;
}

korvo::PatternSnapshot KorvoProcessor::patternSnapshot() const {
    const auto pattern = pattern_.copy();
    return korvo::makePatternSnapshot(pattern, hostTempo().value_or(pattern.bpm));
}

std::vector<korvo::SongPart> KorvoProcessor::songSnapshot() const {
    const auto bank = pattern_.bank();
    const auto& song = bank.settings.song;
    std::vector<korvo::SongPart> parts;
    if (!song.on)
        return parts;
    // Supplies the settings that are not lanes; the loop swaps in each entry's lanes and keeps the
    // rest. All parts share one tempo.
    auto pattern = pattern_.copy();
    const double tempo = hostTempo().value_or(pattern.bpm);
    for (int i = 0; i < song.count; ++i) {
        const auto& entry = song.entries[static_cast<size_t>(i)];
        pattern.lanes() = bank.patterns[entry.pattern];
        parts.push_back({korvo::makePatternSnapshot(pattern, tempo), entry.repeats, korvo::loopBeats(pattern)});
    }
    return parts;
}

// Copies this processor through the same state format that a host saves. Tempo and enabled are set
// after the load, which would otherwise overwrite them. The clone still needs prepareToPlay; until
// then its blocks are silent.
std::unique_ptr<juce::AudioProcessor> KorvoProcessor::makeRenderClone(double tempo) {
    auto clone = std::make_unique<KorvoProcessor>(false);
    juce::MemoryBlock state;
    getStateInformation(state);
    clone->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    clone->pattern_.edit([tempo](korvo::Pattern& p) {
        p.bpm = tempo;
        p.enabled = true;
    });
    clone->play();
    return clone;
}

void KorvoProcessor::stopSequencer(juce::AudioProcessor& clone) {
    if (auto* korvo = dynamic_cast<KorvoProcessor*>(&clone))
        korvo->stop();
}

bool KorvoProcessor::renderMixParts(juce::AudioProcessor& clone) {
    auto* korvo = dynamic_cast<KorvoProcessor*>(&clone);
    // Refuses this processor itself, so that its live output does not start to carry parts.
    if (korvo == nullptr || korvo == this)
        return false;
    korvo->mixParts_.store(true);
    return true;
}

bool KorvoProcessor::shareRenderVoices(juce::AudioProcessor& clone, juce::AudioProcessor& helper,
                                       std::shared_ptr<korvo::VoiceRelay> relay) {
    auto* main = dynamic_cast<KorvoProcessor*>(&clone);
    auto* second = dynamic_cast<KorvoProcessor*>(&helper);
    if (main == nullptr || second == nullptr || main == second)
        return false;
    // The helper gets its copy first, because the next call moves the relay away.
    second->engine_->shareVoices(relay, true);
    main->engine_->shareVoices(std::move(relay), false);
    return true;
}

int KorvoProcessor::voiceToNote(int voice, bool gm) const { return korvo::voiceToNote(voice, gm); }
int KorvoProcessor::noteToVoice(int note, bool gm) const { return korvo::noteToVoice(note, gm); }

juce::File KorvoProcessor::dragFolder() {
    // Named at the first drag: later drags rewrite the same file, and the
    // destructor removes the folder.
    if (dragFolder_ == juce::File())
        dragFolder_ = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("Halden Works " + juce::String(kProductName) + " " + juce::Uuid().toString());
    return dragFolder_;
}

// The caller takes ownership of the returned editor, as JUCE expects.
juce::AudioProcessorEditor* KorvoProcessor::createEditor() {
    if (editorFactory_)
        return editorFactory_(*this);
    return new juce::GenericAudioProcessorEditor(*this);
}

} // namespace halden
