#include "DrumEngine.h"

#include "OutputGuard.h"
#include "PanLaw.h"
#include "effects/Distortion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

namespace korvo {

const std::array<float, kNumVoices> DrumEngine::kVoiceScales = {0.3724f, 0.2455f, 0.5164f, 0.5276f, 0.4922f, 0.4713f,
                                                                0.4901f, 0.4831f, 0.332f,  3.2696f, 0.7718f, 3.1412f,
                                                                0.1531f, 0.0026f, 0.0179f, 4.7153f};

namespace {

// Voices that take the velocity drive and have their channel gain capped at 1.
constexpr uint16_t kDrivenVoices = (1u << BD) | (1u << SD) | (1u << LT) | (1u << MT) | (1u << HT) | (1u << LC) |
                                   (1u << MC) | (1u << HC) | (1u << CL) | (1u << MA) | (1u << CB);

constexpr int kFirstMetallic = CB;

// Decimal text to a number; anything that is not a number reads as 0.
double parseDecimal(std::string_view text) {
    char buffer[64];
    const size_t n = std::min(text.size(), sizeof(buffer) - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = '\0';
    char* end = nullptr;
    const double value = std::strtod(buffer, &end);
    return end == buffer ? 0.0 : value;
}

// The value plus 0.5 truncated toward zero, clamped to [lo, hi].
int roundedClamped(double value, int lo, int hi) {
    const double t = std::trunc(value + 0.5);
    if (!(t >= lo))
        return lo;
    if (t > hi)
        return hi;
    return static_cast<int>(t);
}

} // namespace

void* DrumEngine::operator new(std::size_t size) {
    if (void* p = std::calloc(1, size))
        return p;
    throw std::bad_alloc();
}

void DrumEngine::operator delete(void* p) noexcept { std::free(p); }

std::unique_ptr<DrumEngine> DrumEngine::create(float sampleRate) {
    std::unique_ptr<DrumEngine> engine(new DrumEngine());
    engine->prepare(sampleRate);
    return engine;
}

void DrumEngine::resolveBindings() {
    for (int v = 0; v < kNumVoices; ++v) {
        const std::string prefix(kVoicePrefixes[static_cast<size_t>(v)]);
        auto& b = bindings_[static_cast<size_t>(v)];
        b.tune = findContinuous(prefix + "_tune");
        b.decay = findContinuous(prefix + "_decay");
        b.drive = findContinuous(prefix + "_drive");
        b.level = findContinuous(prefix + "_level");
        b.distType = findEnumerated(prefix + "_dist_type");
        b.rev = findContinuous(prefix + "_rev");
        b.dly = findContinuous(prefix + "_dly");
        b.pan = findContinuous(prefix + "_pan");
    }
    bdAttack_ = findContinuous("bd_attack");
    bdTone_ = findContinuous("bd_tone");
    sdSnappy_ = findContinuous("sd_snappy");
    maAttack_ = findContinuous("ma_attack");
    masterDrive_ = findContinuous("master_drive");
    volume_ = findContinuous("volume");
    velDepth_ = findContinuous("vel_depth");
    comp_ = findContinuous("comp");
    masterDist_ = findEnumerated("master_dist");
    hhChoke_ = findEnumerated("hh_choke");
    noteMap_ = findEnumerated("note_map");
    dlyTime_ = findEnumerated("dly_time");
    dlyPp_ = findEnumerated("dly_pp");
    revDecay_ = findContinuous("rev_decay");
    revTone_ = findContinuous("rev_tone");
    revHpf_ = findContinuous("rev_hpf");
    revLevel_ = findContinuous("rev_level");
    dlyFdbk_ = findContinuous("dly_fdbk");
    dlyTone_ = findContinuous("dly_tone");
    dlyHpf_ = findContinuous("dly_hpf");
    dlyLevel_ = findContinuous("dly_level");
}

void DrumEngine::convertAll() {
    for (size_t i = 0; i < kNumContinuous; ++i)
        converted_[i] = convertRaw(kEngineParams[i], raw_[i]);
}

void DrumEngine::prepareModels() {
    const double rate = rate_;
    for (auto& c : channels_)
        c = VoiceChannel{};
    masterDistortion_ = {};
    masterCachedDrive_ = -1.0f;
    masterCachedType_ = 0;
    masterMakeup_ = 1.0f;

    compressor_.prepare(rate);
    reverbLeft_.prepare(rate, 0);
    reverbRight_.prepare(rate, 23);
    delay_.prepare(rate);

    bank_.prepare(rate);
    bassDrum_.prepare(rate);
    snare_.prepare(rate);
    for (int i = 0; i < 6; ++i)
        tomsCongas_[static_cast<size_t>(i)].prepare(rate, LT + i);
    rimShot_.prepare(rate);
    claves_.prepare(rate);
    maracas_.prepare(rate);
    clap_.prepare(rate);
    cowbell_.prepare(rate, bank_);
    closedHat_.prepare(rate, bank_, 0);
    openHat_.prepare(rate, bank_, 1);
    cymbal_.prepare(rate, bank_);
}

void DrumEngine::prepare(float sampleRate) {
    rate_ = sampleRate < 8000.0f ? 44100.0f : sampleRate;
    resolveBindings();
    for (size_t i = 0; i < kNumContinuous; ++i)
        raw_[i] = kEngineParams[i].defaultRaw;
    for (size_t i = 0; i < kNumEnumerated; ++i)
        enumIndex_[i] = kEngineEnums[i].defaultIndex;
    convertAll();
    muteMask_ = 0;
    tempo_ = 120.0f;
    prepareModels();
    refreshEffects();
}

void DrumEngine::reset() {
    prepareModels();
    convertAll();
    refreshEffects();
}

void DrumEngine::refreshEffects() {
    const float feedback = continuous(revDecay_), tone = continuous(revTone_);
    const float level = continuous(revLevel_), hpf = continuous(revHpf_);
    reverbLeft_.refresh(feedback, tone, level, hpf);
    reverbRight_.refresh(feedback, tone, level, hpf);

    DelaySettings d;
    d.feedback = continuous(dlyFdbk_);
    d.tone = continuous(dlyTone_);
    d.hpfFreq = continuous(dlyHpf_);
    d.level = continuous(dlyLevel_);
    d.pingPong = dlyPp_ >= 0 && enumIndex_[static_cast<size_t>(dlyPp_)] == 1;
    d.timeIndex = dlyTime_ >= 0 ? enumIndex_[static_cast<size_t>(dlyTime_)] : 7;
    d.tempo = tempo_;
    delay_.refresh(d);
}

bool DrumEngine::setParameter(std::string_view key, std::string_view text) {
    if (key == "dly_bpm") {
        const double bpm = parseDecimal(text);
        if (bpm > 20.0) {
            tempo_ = static_cast<float>(bpm);
            refreshEffects();
        }
        return true;
    }
    const bool isDefault = text == "default";
    if (const int row = findContinuous(key); row >= 0) {
        const auto& spec = kEngineParams[static_cast<size_t>(row)];
        const int raw = isDefault ? spec.defaultRaw : roundedClamped(parseDecimal(text), 0, 127);
        raw_[static_cast<size_t>(row)] = raw;
        converted_[static_cast<size_t>(row)] = convertRaw(spec, raw);
        refreshEffects();
        return true;
    }
    if (const int row = findEnumerated(key); row >= 0) {
        const auto& spec = kEngineEnums[static_cast<size_t>(row)];
        enumIndex_[static_cast<size_t>(row)] =
            isDefault ? spec.defaultIndex : roundedClamped(parseDecimal(text), 0, spec.choices - 1);
        refreshEffects();
        return true;
    }
    return false;
}

void DrumEngine::startFade(int voice) {
    auto& c = channels_[static_cast<size_t>(voice)];
    if (c.gate > 0.0f && c.fadeStep == 0.0f)
        c.fadeStep = -1.0f / (0.002f * rate_);
}

void DrumEngine::trigger(unsigned voice, int velocity, float accentGain) {
    if (velocity <= 0 || voice > 15u || (muteMask_ >> voice) & 1u)
        return;
    const int v = static_cast<int>(voice);
    const float vel = static_cast<float>(std::min(velocity, 127));
    const float depth = continuous(velDepth_);
    const float g = (1.0f - (1.0f - vel / 127.0f) * depth) * 253.0f / 127.0f;
    const float capped = std::min(g, 1.0f);
    const float drive = std::clamp(4.0f + (std::max(g, 1.0f) - 1.0f) * 10.0f / 3.0f, 4.0f, 14.0f);

    auto& c = channels_[static_cast<size_t>(v)];
    c.gain = g;
    c.gate = 1.0f;
    c.fadeStep = 0.0f;

    const int choke = hhChoke_ >= 0 ? enumIndex_[static_cast<size_t>(hhChoke_)] : 0;
    if (v == CH && (choke == 1 || choke == 2)) {
        startFade(OH);
        openHat_.choke();
    } else if (v == OH && choke == 2) {
        startFade(CH);
        closedHat_.choke();
    }

    const auto& b = bindings_[static_cast<size_t>(v)];
    TriggerInputs in;
    in.tune = continuous(b.tune);
    in.decay = continuous(b.decay);
    in.decayRaw = raw01(b.decay);
    in.attackRaw = v == BD ? raw01(bdAttack_) : v == MA ? raw01(maAttack_) : 0.0;
    in.toneRaw = v == BD ? raw01(bdTone_) : 0.0;
    in.snappyRaw = v == SD ? raw01(sdSnappy_) : 0.0;
    in.drive = drive;
    startModel(v, in);

    if ((kDrivenVoices >> v) & 1u)
        c.gain = capped;
    c.gain *= accentGain;
}

void DrumEngine::setMuteMask(uint16_t mask) {
    muteMask_ = mask;
    for (int v = 0; v < kNumVoices; ++v) {
        auto& c = channels_[static_cast<size_t>(v)];
        if ((mask >> v) & 1u)
            startFade(v);
        else if (c.fadeStep < 0.0f)
            c.fadeStep = 0.0f;
    }
}

void DrumEngine::startModel(int voice, const TriggerInputs& in) {
    switch (voice) {
    case BD: bassDrum_.trigger(in); break;
    case SD: snare_.trigger(in); break;
    case LT:
    case MT:
    case HT:
    case LC:
    case MC:
    case HC: tomsCongas_[static_cast<size_t>(voice - LT)].trigger(in); break;
    case RS: rimShot_.trigger(in); break;
    case CL: claves_.trigger(in); break;
    case MA: maracas_.trigger(in); break;
    case CP: clap_.trigger(in); break;
    case CB: cowbell_.trigger(in); break;
    case CH: closedHat_.trigger(in); break;
    case OH: openHat_.trigger(in); break;
    case CY: cymbal_.trigger(in); break;
    default: break;
    }
}

const bool& DrumEngine::modelActiveFlag(int voice) const {
    static constexpr bool kNever = false;
    switch (voice) {
    case BD: return bassDrum_.active;
    case SD: return snare_.active;
    case LT:
    case MT:
    case HT:
    case LC:
    case MC:
    case HC: return tomsCongas_[static_cast<size_t>(voice - LT)].active;
    case RS: return rimShot_.active;
    case CL: return claves_.active;
    case MA: return maracas_.active;
    case CP: return clap_.active;
    case CB: return cowbell_.active;
    case CH: return closedHat_.active;
    case OH: return openHat_.active;
    case CY: return cymbal_.active;
    default: return kNever;
    }
}

float DrumEngine::renderModel(int voice, double bankSample) {
    switch (voice) {
    case BD: return bassDrum_.render();
    case SD: return snare_.render();
    case LT:
    case MT:
    case HT:
    case LC:
    case MC:
    case HC: return tomsCongas_[static_cast<size_t>(voice - LT)].render();
    case RS: return rimShot_.render();
    case CL: return claves_.render();
    case MA: return maracas_.render();
    case CP: return clap_.render();
    case CB: return cowbell_.render();
    case CH: return closedHat_.render(bankSample);
    case OH: return openHat_.render(bankSample);
    case CY: return cymbal_.render(bankSample);
    default: return 0.0f;
    }
}

bool DrumEngine::isSounding(int voice) const {
    return channels_[static_cast<size_t>(voice)].gate > 0.0f && modelActiveFlag(voice);
}

void DrumEngine::render(float* left, float* right, int numSamples) { renderMulti(left, right, nullptr, numSamples); }

void DrumEngine::renderMulti(float* left, float* right, float* const* voiceOutputs, int numSamples) {
    if (numSamples <= 0)
        return;

    // Once per call: master settings, pan gains, makeup gains.
    const int masterIndex = masterDist_ >= 0 ? enumIndex_[static_cast<size_t>(masterDist_)] : 0;
    const float masterDrive = continuous(masterDrive_);
    const float volume = continuous(volume_);
    const float compAmount = continuous(comp_);
    const bool pingPong = delay_.pingPong;

    std::array<float, kNumVoices> panLeft{}, panRight{}, level{}, revAmount{}, dlyAmount{};
    std::array<float*, kNumVoices> ownOutput{};
    std::array<const bool*, kNumVoices> active{};
    for (int v = 0; v < kNumVoices; ++v) {
        const auto& b = bindings_[static_cast<size_t>(v)];
        const PanGains pan = panGains(b.pan >= 0 ? raw_[static_cast<size_t>(b.pan)] : 64);
        panLeft[static_cast<size_t>(v)] = pan.left;
        panRight[static_cast<size_t>(v)] = pan.right;
        level[static_cast<size_t>(v)] = continuous(b.level);
        revAmount[static_cast<size_t>(v)] = continuous(b.rev);
        dlyAmount[static_cast<size_t>(v)] = continuous(b.dly);
        active[static_cast<size_t>(v)] = &modelActiveFlag(v);

        auto& ch = channels_[static_cast<size_t>(v)];
        const float drive = continuous(b.drive);
        const int type = b.distType >= 0 ? enumIndex_[static_cast<size_t>(b.distType)] : 0;
        if (drive != ch.cachedDrive || type != ch.cachedType) {
            ch.cachedDrive = drive;
            ch.cachedType = type;
            ch.makeup = distortionMakeup(type, drive);
        }

        float* out = voiceOutputs != nullptr ? voiceOutputs[v] : nullptr;
        ownOutput[static_cast<size_t>(v)] = out;
        if (out != nullptr)
            std::fill_n(out, numSamples, 0.0f);
    }
    if (masterIndex > 0) {
        const int type = masterIndex - 1;
        if (masterDrive != masterCachedDrive_ || type != masterCachedType_) {
            masterCachedDrive_ = masterDrive;
            masterCachedType_ = type;
            masterMakeup_ = distortionMakeup(type, masterDrive);
        }
    }
    const bool compOn = compAmount > 0.001f;
    if (compOn)
        compressor_.beginBlock(compAmount);

    bool anyPlain = false;
    for (int v = 0; v < kFirstMetallic; ++v)
        anyPlain = anyPlain || isSounding(v);
    bool anyMetallic = false;
    for (int v = kFirstMetallic; v < kNumVoices; ++v)
        anyMetallic = anyMetallic || isSounding(v);
    if (!anyMetallic)
        for (int i = 0; i < numSamples; ++i)
            bank_.advance();
    // Nothing sounds and every effect is asleep: the whole call is silence.
    // The effects take their asleep steps at once; the master section has no
    // state to move while it is bypassed.
    const bool masterBypassed = masterIndex == 0 || masterDrive < 0.001f;
    if (!anyPlain && !anyMetallic && masterBypassed && !compOn && reverbLeft_.canSkipSilence() &&
        reverbRight_.canSkipSilence() && delay_.canSkipSilence()) {
        reverbLeft_.skipSilence(numSamples);
        reverbRight_.skipSilence(numSamples);
        delay_.skipSilence(numSamples);
        std::fill_n(left, numSamples, 0.0f);
        std::fill_n(right, numSamples, 0.0f);
        return;
    }

    const int firstVoice = anyPlain ? 0 : kFirstMetallic;
    const int endVoice = anyMetallic ? kNumVoices : kFirstMetallic;

    for (int i = 0; i < numSamples; ++i) {
        float revSend = 0.0f, dlySend = 0.0f, dryL = 0.0f, dryR = 0.0f;

        double bankSample = 0.0;
        if (anyMetallic) {
            const bool hatsOrCymbal = (channels_[CH].gate > 0.0f && closedHat_.active) ||
                                      (channels_[OH].gate > 0.0f && openHat_.active) ||
                                      (channels_[CY].gate > 0.0f && cymbal_.active);
            if (hatsOrCymbal)
                bankSample = bank_.renderSample();
            else
                bank_.advance();
        }

        for (int v = firstVoice; v < endVoice; ++v) {
            auto& ch = channels_[static_cast<size_t>(v)];
            if (!(ch.gate > 0.0f) || !*active[static_cast<size_t>(v)])
                continue;
            const float s = renderModel(v, bankSample);
            if (ch.fadeStep < 0.0f) {
                ch.gate += ch.fadeStep;
                if (ch.gate <= 0.0f) {
                    ch.gate = 0.0f;
                    ch.fadeStep = 0.0f;
                    continue;
                }
            }
            float x = s * kVoiceScales[static_cast<size_t>(v)];
            if (ch.cachedDrive >= 0.001f)
                x = distort(ch.cachedType, ch.distortion, x, ch.cachedDrive, ch.makeup);
            const float out = x * level[static_cast<size_t>(v)] * ch.gain * ch.gate;
            revSend += out * revAmount[static_cast<size_t>(v)];
            dlySend += out * dlyAmount[static_cast<size_t>(v)];
            if (float* own = ownOutput[static_cast<size_t>(v)]) {
                own[i] = outputGuard(out * volume);
            } else {
                dryL += out * panLeft[static_cast<size_t>(v)];
                dryR += out * panRight[static_cast<size_t>(v)];
            }
        }

        const float revL = reverbLeft_.process(revSend);
        const float revR = reverbRight_.process(revSend);
        float dlyL, dlyR;
        if (pingPong) {
            delay_.processPingPong(dlySend, dlyL, dlyR);
        } else {
            dlyL = dlyR = delay_.process(dlySend);
        }

        float l = dryL + revL + dlyL;
        float r = dryR + revR + dlyR;
        if (masterIndex > 0) {
            l = distort(masterCachedType_, masterDistortion_[0], l, masterDrive, masterMakeup_);
            r = distort(masterCachedType_, masterDistortion_[1], r, masterDrive, masterMakeup_);
        }
        if (compOn)
            compressor_.process(l, r);
        left[i] = outputGuard(l * volume);
        right[i] = outputGuard(r * volume);
    }
}

} // namespace korvo
