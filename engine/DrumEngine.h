#pragma once

#include "MixParts.h"
#include "ParameterTable.h"
#include "VoiceChannel.h"
#include "VoiceRelay.h"
#include "Voices.h"
#include "effects/Compressor.h"
#include "effects/Reverb.h"
#include "effects/TempoDelay.h"
#include "voices/BassDrum.h"
#include "voices/Claves.h"
#include "voices/Cowbell.h"
#include "voices/Cymbal.h"
#include "voices/HandClap.h"
#include "voices/HiHat.h"
#include "voices/Maracas.h"
#include "voices/MetalOscillatorBank.h"
#include "voices/RimShot.h"
#include "voices/SnareDrum.h"
#include "voices/TomConga.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace korvo {

// The synthesiser: sixteen voice models, a channel strip per voice, reverb,
// delay and master bus. One fixed-size object; nothing allocates after it is
// made. All operations are called from one thread at a time.
class DrumEngine {
  public:
    // The one allocation: a zero-filled engine prepared at the given rate.
    // Throws std::bad_alloc when the memory cannot be had.
    static std::unique_ptr<DrumEngine> create(float sampleRate = 44100.0f);

    void prepare(float sampleRate);
    // Clears every sound and effect memory but keeps raw and enumerated values,
    // the mute mask and the tempo.
    void reset();

    // A sound parameter by its row in the parameter table: a raw value 0..127
    // or a choice index, clamped into its range. False for a row that is not
    // a sound parameter.
    bool setValue(int row, int value);
    // The tempo the delay's note values follow; 20 BPM and below are ignored.
    void setTempo(double bpm);
    // A sound parameter by ID and decimal text ("default" for its default),
    // or the tempo as "dly_bpm": for tools and tests, which name what they
    // set. False for an unknown ID.
    bool setParameter(std::string_view key, std::string_view text);
    void trigger(unsigned voice, int velocity, float accentGain);
    void setMuteMask(uint16_t mask);

    // Shares the voices with another engine that is given the same calls, on
    // another thread (see VoiceRelay). As the helper this engine renders only
    // the relay's voices and hands them over, its own outputs silent;
    // otherwise it renders the other voices, takes the relay's and runs the
    // effects. Null renders everything here again. Kept through reset().
    void shareVoices(std::shared_ptr<VoiceRelay> relay, bool helper);

    void render(float* left, float* right, int numSamples);
    // Any of the outputs may be null; a voice with its own output is left out
    // of the stereo mix. left and right must be present.
    void renderMulti(float* left, float* right, float* const* voiceOutputs, int numSamples);
    // The same, also writing the mix's parts (see MixParts.h) into `parts`,
    // kPartChannels outputs of numSamples each; any of them may be null. The
    // outputs are the same to the bit with or without them.
    void renderMulti(float* left, float* right, float* const* voiceOutputs, float* const* parts, int numSamples);

    // Read access for the processor and tests.
    float sampleRate() const { return rate_; }
    // A sound parameter's raw value or choice index, and what a raw value
    // stands for, by row.
    int value(int row) const { return values_[static_cast<size_t>(row)]; }
    float convertedValue(int row) const { return converted_[static_cast<size_t>(row)]; }
    uint16_t muteMask() const { return muteMask_; }
    float tempo() const { return tempo_; }
    const VoiceChannel& channel(int voice) const { return channels_[static_cast<size_t>(voice)]; }
    bool isSounding(int voice) const;

    // Frame-level constants.
    static const std::array<float, kNumVoices> kVoiceScales;
    // The longest stretch rendered in one go; longer calls are cut into spans
    // of this length, which gives the same output.
    static constexpr int kSpan = VoiceRelay::kSpanLength;

    // The engine lives in zero-filled memory.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

  private:
    DrumEngine() = default;

    // What one render call takes from the parameters.
    struct CallSettings {
        int masterIndex = 0;
        float masterDrive = 0.0f;
        float volume = 0.0f;
        bool compOn = false;
        bool pingPong = false;
        std::array<float, kNumVoices> panLeft{}, panRight{}, level{}, revAmount{}, dlyAmount{};
        std::array<float*, kNumVoices> ownOutput{};
        std::array<float*, kPartChannels> parts{};
    };

    float continuous(int row) const { return row >= 0 ? converted_[static_cast<size_t>(row)] : 0.0f; }
    double raw01(int row) const { return row >= 0 ? values_[static_cast<size_t>(row)] / 127.0 : 0.0; }
    void convertAll();
    void prepareModels();
    void refreshEffects();
    void startFade(int voice);
    // Calls visit with the model that plays the voice (0..15), from an
    // engine or a const engine: the one place that knows which model plays
    // which voice.
    template <typename Engine, typename Visit>
    static decltype(auto) visitModel(Engine& engine, int voice, Visit&& visit) {
        switch (voice) {
        case BD: return visit(engine.bassDrum_);
        case SD: return visit(engine.snare_);
        case LT:
        case MT:
        case HT:
        case LC:
        case MC:
        case HC: return visit(engine.tomsCongas_[static_cast<size_t>(voice - LT)]);
        case RS: return visit(engine.rimShot_);
        case CL: return visit(engine.claves_);
        case MA: return visit(engine.maracas_);
        case CP: return visit(engine.clap_);
        case CB: return visit(engine.cowbell_);
        case CH: return visit(engine.closedHat_);
        case OH: return visit(engine.openHat_);
        default: return visit(engine.cymbal_);
        }
    }
    // One span of a render call, from `offset` in the outputs.
    void renderSpan(const CallSettings& settings, float* left, float* right, int offset, int n);
    uint16_t soundingMask() const;
    // Each sounding voice of the mask through its channel strip into
    // voiceOut_, with the number of samples it gives in voiceCount_.
    void renderVoices(uint16_t sounding, const CallSettings& settings, int n, VoiceRelay::Span* into);
    // The samples a voice's model renders: n, or up to the one on which a
    // fade closes the gate.
    int renderLimit(int voice, int n) const;
    // Every model with a limit side by side, sample by sample, so that the
    // voices' long chains of dependent arithmetic overlap; each renders
    // while it sounds, up to its limit, and reports how many it rendered.
    void renderModels(const std::array<float*, kNumVoices>& out, const std::array<int, kNumVoices>& limit,
                      std::array<int, kNumVoices>& rendered, int end);
    // The channel strip over the rendered samples, in place; returns the
    // samples the voice gives.
    int renderStrip(int voice, float level, int rendered, float* x);
    void renderHelperSpan(const CallSettings& settings, float* left, float* right, int offset, int n);
    // The voices' outputs summed in voice order into the sends and the dry mix.
    void mixVoices(const CallSettings& settings, int offset, int n);
    // Reverb, delay and the master section into the outputs.
    void renderBus(const CallSettings& settings, float* left, float* right, int n);
    // A voice's panned dry signal, and the reverb's and delay's returns, into
    // the call's parts where it has them.
    void writeVoicePart(const CallSettings& settings, int voice, int offset, int count);
    void writeReturnParts(const CallSettings& settings, int offset, int n);

    float rate_ = 44100.0f;
    // Every sound parameter by row: its raw value or choice index, and what
    // a raw value stands for (0 for choices).
    std::array<int, kNumSoundParameters> values_{};
    std::array<float, kNumSoundParameters> converted_{};

    std::array<VoiceChannel, kNumVoices> channels_{};
    uint16_t muteMask_ = 0;
    float tempo_ = 120.0f;

    std::array<DistortionState, 2> masterDistortion_{};
    float masterCachedDrive_ = -1.0f;
    int masterCachedType_ = 0;
    float masterMakeup_ = 1.0f;

    Compressor compressor_;
    ReverbUnit reverbLeft_, reverbRight_;
    TempoDelay delay_;

    MetalOscillatorBank bank_;
    BassDrumVoice bassDrum_;
    SnareDrumVoice snare_;
    std::array<TomCongaVoice, 6> tomsCongas_{};
    RimShotVoice rimShot_;
    ClavesVoice claves_;
    MaracasVoice maracas_;
    HandClapVoice clap_;
    CowbellVoice cowbell_;
    HiHatVoice closedHat_, openHat_;
    CymbalVoice cymbal_;

    std::shared_ptr<VoiceRelay> relay_;
    bool relayHelper_ = false;

    // Working memory of one span.
    using SpanBuffer = std::array<float, kSpan>;
    std::array<SpanBuffer, kNumVoices> voiceOut_{};
    std::array<const float*, kNumVoices> mixSource_{}; // each voice's output of the span
    std::array<int, kNumVoices> voiceCount_{};
    SpanBuffer gateRun_{};
    SpanBuffer revBus_{}, dlyBus_{}, dryLeft_{}, dryRight_{};
    SpanBuffer wetLeft_{}, wetRight_{}, echoLeft_{}, echoRight_{};
    std::array<double, kSpan> bankSamples_{}, bankPhases4_{}, bankPhases5_{};
};

} // namespace korvo
