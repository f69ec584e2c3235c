/*
 * Renders sixteen drum voices into a stereo mix with reverb, delay, master distortion and
 * compressor, and on request into separate buffers. Parameter calls store raw and converted
 * values, which trigger() and the render calls read later. renderMulti() collects the settings
 * once per call and cuts the call into spans; each span runs from the voice models through the
 * channel strips and the buses to the outputs. With a relay, a helper engine renders some of the
 * voices and the owner mixes them, which works only while both engines are given the same calls.
 */
#include "DrumEngine.h"

#include "OutputGuard.h"
#include "PanLaw.h"
#include "ParameterTable.h"
#include "effects/Distortion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

namespace korvo {

// One factor per voice in voice order. renderStrip() applies it ahead of the distortion, so
// changing a factor changes how hard the voice drives its distortion as well as its loudness.
const std::array<float, kNumVoices> DrumEngine::kVoiceScales = {0.3724f, 0.2455f, 0.5164f, 0.5276f, 0.4922f, 0.4713f,
                                                                0.4901f, 0.4831f, 0.332f,  3.2696f, 0.7718f, 3.1412f,
                                                                0.1531f, 0.0026f, 0.0179f, 4.7153f};

namespace {

// Voices that take the velocity drive and have their channel gain capped at 1.
constexpr uint16_t kDrivenVoices = (1u << BD) | (1u << SD) | (1u << LT) | (1u << MT) | (1u << HT) | (1u << LC) |
                                   (1u << MC) | (1u << HC) | (1u << CL) | (1u << MA) | (1u << CB);

constexpr int kFirstMetallic = CB;
// Every voice from the cowbell up: with CB at 12 the shift and the mask give 0xF000. The metallic
// voices must therefore stay the last ones in the voice order.
constexpr unsigned kMetallicVoices = 0xFFFFu << kFirstMetallic & 0xFFFFu;

// The row of a sound parameter, found while compiling.
consteval int soundRow(std::string_view id) {
    const int row = findParameter(id);
    // Throwing in a consteval function stops compilation, so a misspelt id cannot turn into an
    // index of -1 at run time.
    if (row < 0 || row >= kNumSoundParameters)
        throw "not a sound parameter";
    return row;
}

// The rows of one voice's parameters; -1 where the voice has none.
struct VoiceRows {
    int tune, decay, drive, level, distType, rev, dly, pan, attack, tone, snappy;
};

// The braces below fill VoiceRows by position, so the calls must keep the order in which its
// members are declared. A swapped pair would still compile, as all of them are int.
constexpr std::array<VoiceRows, kNumVoices> kVoiceRows = [] {
    std::array<VoiceRows, kNumVoices> rows{};
    for (int v = 0; v < kNumVoices; ++v)
        rows[static_cast<size_t>(v)] = {
            findVoiceParameter(v, "tune"),  findVoiceParameter(v, "decay"),     findVoiceParameter(v, "drive"),
            findVoiceParameter(v, "level"), findVoiceParameter(v, "dist_type"), findVoiceParameter(v, "rev"),
            findVoiceParameter(v, "dly"),   findVoiceParameter(v, "pan"),       findVoiceParameter(v, "attack"),
            findVoiceParameter(v, "tone"),  findVoiceParameter(v, "snappy")};
    return rows;
}();

constexpr int kMasterDrive = soundRow("master_drive"), kVolume = soundRow("volume"), kVelDepth = soundRow("vel_depth");
constexpr int kComp = soundRow("comp"), kMasterDist = soundRow("master_dist"), kHhChoke = soundRow("hh_choke");
constexpr int kDlyTime = soundRow("dly_time"), kDlyPp = soundRow("dly_pp");
constexpr int kRevDecay = soundRow("rev_decay"), kRevTone = soundRow("rev_tone"), kRevHpf = soundRow("rev_hpf");
constexpr int kRevLevel = soundRow("rev_level"), kDlyFdbk = soundRow("dly_fdbk"), kDlyTone = soundRow("dly_tone");
constexpr int kDlyHpf = soundRow("dly_hpf"), kDlyLevel = soundRow("dly_level");

// The rows the reverb and the delay take their settings from.
constexpr std::array<int, 10> kEffectRows = {kRevDecay, kRevTone, kRevHpf,   kRevLevel, kDlyFdbk,
                                             kDlyTone,  kDlyHpf,  kDlyLevel, kDlyPp,    kDlyTime};

// setValue() asks this after each change. A row missing from kEffectRows would still be stored,
// but the effects would not hear of it until something else refreshed them.
bool isEffectRow(int row) { return std::find(kEffectRows.begin(), kEffectRows.end(), row) != kEffectRows.end(); }

// Decimal text to a number; anything that is not a number reads as 0.
double parseDecimal(std::string_view text) {
    // strtod needs a terminated string and a string_view need not be one, so up to 63 characters
    // are copied; longer text is cut there.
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
    // Halves go up, so 2.5 gives 3, and -0.7 gives 0. The limits are tested on the double, before
    // the cast, so a huge value cannot overflow the int; the negated comparison also sends NaN to
    // lo.
    const double t = std::trunc(value + 0.5);
    if (!(t >= lo))
        return lo;
    if (t > hi)
        return hi;
    return static_cast<int>(t);
}

} // namespace

void* DrumEngine::operator new(std::size_t size) {
    // The storage comes zeroed from calloc, so operator delete has to give it back with free().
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

void DrumEngine::convertAll() {
    // Only integer parameters have a converted value. The other kinds hold 0 here and have to be
    // read from values_.
    for (size_t i = 0; i < kNumSoundParameters; ++i)
        converted_[i] = kParameters[i].kind == ParameterKind::integer ? convertRaw(kParameters[i], values_[i]) : 0.0f;
}

// Puts channels, effects and models back to their starting state but leaves parameter values, mute
// mask and tempo alone. That is the difference between reset(), which keeps these three, and
// prepare(), which sets them to their defaults.
void DrumEngine::prepareModels() {
    const double rate = rate_;
    for (auto& c : channels_)
        c = VoiceChannel{};
    masterDistortion_ = {};
    // A drive of zero or more differs from -1, so the first render with the master distortion on
    // works out its makeup gain afresh.
    masterCachedDrive_ = -1.0f;
    masterCachedType_ = 0;
    masterMakeup_ = 1.0f;

    compressor_.prepare(rate);
    reverbLeft_.prepare(rate, 0);
    reverbRight_.prepare(rate, 23);
    delay_.prepare(rate);

    // The bank is prepared before the cowbell, the hats and the cymbal, whose prepare() calls are
    // handed it.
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
    // A rate below 8000, zero and negative ones included, is replaced by 44100, which also keeps
    // the fade step in startFade() finite.
    rate_ = sampleRate < 8000.0f ? 44100.0f : sampleRate;
    for (size_t i = 0; i < kNumSoundParameters; ++i)
        values_[i] = kParameters[i].defaultValue;
    convertAll();
    muteMask_ = 0;
    tempo_ = 120.0f;
    prepareModels();
    // Comes last because it reads the converted values and sets up the effects that
    // prepareModels() has just prepared.
    refreshEffects();
}

void DrumEngine::reset() {
    prepareModels();
    convertAll();
    refreshEffects();
}

// Passes on the complete settings of both reverb sides and the delay, whichever one changed, so it
// can follow any single change. The two reverb sides must get the same values.
void DrumEngine::refreshEffects() {
    const float feedback = continuous(kRevDecay), tone = continuous(kRevTone);
    const float level = continuous(kRevLevel), hpf = continuous(kRevHpf);
    reverbLeft_.refresh(feedback, tone, level, hpf);
    reverbRight_.refresh(feedback, tone, level, hpf);

    DelaySettings d;
    d.feedback = continuous(kDlyFdbk);
    d.tone = continuous(kDlyTone);
    d.hpfFreq = continuous(kDlyHpf);
    d.level = continuous(kDlyLevel);
    d.pingPong = values_[kDlyPp] == 1;
    d.timeIndex = values_[kDlyTime];
    d.tempo = tempo_;
    delay_.refresh(d);
}

bool DrumEngine::setValue(int row, int value) {
    if (row < 0 || row >= kNumSoundParameters)
        return false;
    const auto r = static_cast<size_t>(row);
    const auto& spec = kParameters[r];
    // A value out of range is clamped and still counts as accepted: 200 for a parameter that ends
    // at 127 stores 127. Only an unknown row returns false.
    values_[r] = std::clamp(value, 0, spec.highestValue());
    if (spec.kind == ParameterKind::integer)
        converted_[r] = convertRaw(spec, values_[r]);
    if (isEffectRow(row))
        refreshEffects();
    return true;
}

void DrumEngine::setTempo(double bpm) {
    // A tempo of 20 or less is ignored and the last one stays. Text that is not a number arrives
    // here as 0 and so changes nothing.
    if (bpm > 20.0) {
        tempo_ = static_cast<float>(bpm);
        refreshEffects();
    }
}

bool DrumEngine::setParameter(std::string_view key, std::string_view text) {
    // The delay's tempo has no row of its own among the sound parameters, so it is caught before
    // the lookup. The key counts as known even when setTempo() ignores the value.
    if (key == "dly_bpm") {
        setTempo(parseDecimal(text));
        return true;
    }
    const int row = findParameter(key);
    if (row < 0 || row >= kNumSoundParameters)
        return false;
    const auto& spec = kParameters[static_cast<size_t>(row)];
    return setValue(row,
                    text == "default" ? spec.defaultValue : roundedClamped(parseDecimal(text), 0, spec.highestValue()));
}

void DrumEngine::startFade(int voice) {
    auto& c = channels_[static_cast<size_t>(voice)];
    // A straight fade of 2 ms: at 44.1 kHz that is 88.2 samples, a step of about -0.0113, so a
    // gate of 1 closes on the 89th sample. A closed gate needs no fade, and one already running is
    // not restarted.
    if (c.gate > 0.0f && c.fadeStep == 0.0f)
        c.fadeStep = -1.0f / (0.002f * rate_);
}

void DrumEngine::trigger(unsigned voice, int velocity, float accentGain) {
    // The range is tested before the shift, so the shift stays within the mask. A hit on a muted
    // voice is dropped, not kept for later.
    if (velocity <= 0 || voice > 15u || (muteMask_ >> voice) & 1u)
        return;
    const int v = static_cast<int>(voice);
    const float vel = static_cast<float>(std::min(velocity, 127));
    const float depth = continuous(kVelDepth);
    // With a depth of 1, velocity 127 gives a gain of 1.99 and velocity 64 about 1.004; with a
    // depth of 0 every velocity gives 1.99. Gain above 1 raises the drive from its floor of 4, to
    // about 7.3 at full velocity.
    const float g = (1.0f - (1.0f - vel / 127.0f) * depth) * 253.0f / 127.0f;
    const float capped = std::min(g, 1.0f);
    const float drive = std::clamp(4.0f + (std::max(g, 1.0f) - 1.0f) * 10.0f / 3.0f, 4.0f, 14.0f);

    auto& c = channels_[static_cast<size_t>(v)];
    c.gain = g;
    c.gate = 1.0f;
    // A new hit cancels a fade still running from a choke or a mute; otherwise it would be cut off
    // within 2 ms.
    c.fadeStep = 0.0f;

    // With 1 the closed hat cuts the open one; with 2 each cuts the other; any other value leaves
    // them independent. The channel fades out while the model is told to choke as well.
    const int choke = values_[kHhChoke];
    if (v == CH && (choke == 1 || choke == 2)) {
        startFade(OH);
        openHat_.choke();
    } else if (v == OH && choke == 2) {
        startFade(CH);
        closedHat_.choke();
    }

    const auto& rows = kVoiceRows[static_cast<size_t>(v)];
    TriggerInputs in;
    in.tune = continuous(rows.tune);
    in.decay = continuous(rows.decay);
    in.decayRaw = raw01(rows.decay);
    in.attackRaw = raw01(rows.attack);
    in.toneRaw = raw01(rows.tone);
    in.snappyRaw = raw01(rows.snappy);
    in.drive = drive;
    visitModel(*this, v, [&in](auto& model) { model.trigger(in); });

    // These voices take the part of the gain above 1 as drive, so their channel gain stops at 1.
    // The accent is multiplied in after the cap and can therefore still lift them above it.
    if ((kDrivenVoices >> v) & 1u)
        c.gain = capped;
    c.gain *= accentGain;
}

void DrumEngine::setMuteMask(uint16_t mask) {
    muteMask_ = mask;
    // A newly muted voice fades out over 2 ms instead of stopping with a click. If its bit is
    // cleared during the fade, the voice goes on at the gate level it had reached.
    for (int v = 0; v < kNumVoices; ++v) {
        auto& c = channels_[static_cast<size_t>(v)];
        if ((mask >> v) & 1u)
            startFade(v);
        else if (c.fadeStep < 0.0f)
            c.fadeStep = 0.0f;
    }
}

bool DrumEngine::isSounding(int voice) const {
    // Both tests are needed: a fade can close the gate while the model is still active, and a
    // model can run out with its gate still at 1.
    return channels_[static_cast<size_t>(voice)].gate > 0.0f &&
           visitModel(*this, voice, [](const auto& model) { return model.active; });
}

void DrumEngine::render(float* left, float* right, int numSamples) { renderMulti(left, right, nullptr, numSamples); }

void DrumEngine::renderMulti(float* left, float* right, float* const* voiceOutputs, int numSamples) {
    renderMulti(left, right, voiceOutputs, nullptr, numSamples);
}

// A voice given a buffer in voiceOutputs leaves the dry stereo mix and writes no part, but still
// feeds the reverb and the delay. The parts are copies beside the mix: two per voice, then the
// effect returns. Null arrays and null entries are skipped.
void DrumEngine::renderMulti(float* left, float* right, float* const* voiceOutputs, float* const* parts,
                             int numSamples) {
    if (numSamples <= 0)
        return;

    // Once per call: master settings, pan gains, makeup gains.
    CallSettings settings;
    settings.masterIndex = values_[kMasterDist];
    settings.masterDrive = continuous(kMasterDrive);
    settings.volume = continuous(kVolume);
    const float compAmount = continuous(kComp);
    settings.pingPong = delay_.pingPong;

    for (int v = 0; v < kNumVoices; ++v) {
        const auto u = static_cast<size_t>(v);
        const auto& rows = kVoiceRows[u];
        const PanGains pan = panGains(rows.pan >= 0 ? values_[static_cast<size_t>(rows.pan)] : 64);
        settings.panLeft[u] = pan.left;
        settings.panRight[u] = pan.right;
        settings.level[u] = continuous(rows.level);
        settings.revAmount[u] = continuous(rows.rev);
        settings.dlyAmount[u] = continuous(rows.dly);

        auto& ch = channels_[u];
        const float drive = continuous(rows.drive);
        const int type = rows.distType >= 0 ? values_[static_cast<size_t>(rows.distType)] : 0;
        // Makeup is worked out again only when drive or type has changed. The two cached values
        // are more than a memo: renderStrip() distorts with them, so they must be up to date
        // before the first span.
        if (drive != ch.cachedDrive || type != ch.cachedType) {
            ch.cachedDrive = drive;
            ch.cachedType = type;
            ch.makeup = distortionMakeup(type, drive);
        }

        // Own outputs, like the parts below, are cleared for the whole call up front, because
        // later steps write only the samples a voice really gives. The rest has to be silence
        // already.
        float* out = voiceOutputs != nullptr ? voiceOutputs[v] : nullptr;
        settings.ownOutput[u] = out;
        if (out != nullptr)
            std::fill_n(out, numSamples, 0.0f);
    }
    if (parts != nullptr) {
        for (size_t c = 0; c < settings.parts.size(); ++c) {
            settings.parts[c] = parts[c];
            if (parts[c] != nullptr)
                std::fill_n(parts[c], numSamples, 0.0f);
        }
    }
    // Index 0 means off and the distortion types start at 1, so index 2 selects type 1.
    if (settings.masterIndex > 0) {
        const int type = settings.masterIndex - 1;
        if (settings.masterDrive != masterCachedDrive_ || type != masterCachedType_) {
            masterCachedDrive_ = settings.masterDrive;
            masterCachedType_ = type;
            masterMakeup_ = distortionMakeup(type, settings.masterDrive);
        }
    }
    settings.compOn = compAmount > 0.001f;
    if (settings.compOn)
        compressor_.beginBlock(compAmount);

    // The span buffers are filled from 0 each time, and done serves as the offset into the
    // caller's buffers. If kSpan were 64, a call of 150 samples would run as 64, 64 and 22.
    for (int done = 0; done < numSamples;) {
        const int n = std::min(kSpan, numSamples - done);
        renderSpan(settings, left, right, done, n);
        done += n;
    }
}

void DrumEngine::shareVoices(std::shared_ptr<VoiceRelay> relay, bool helper) {
    relay_ = std::move(relay);
    // Tests the member because the argument has just been moved from. Passing a null relay ends
    // the sharing and makes this an ordinary engine again.
    relayHelper_ = helper && relay_ != nullptr;
}

uint16_t DrumEngine::soundingMask() const {
    unsigned mask = 0;
    for (int v = 0; v < kNumVoices; ++v)
        if (isSounding(v))
            mask |= 1u << v;
    return static_cast<uint16_t>(mask);
}

void DrumEngine::renderSpan(const CallSettings& settings, float* left, float* right, int offset, int n) {
    if (relay_ != nullptr && relayHelper_) {
        renderHelperSpan(settings, left, right, offset, n);
        return;
    }
    // The voices rendered here; with a relay the others come from it.
    const uint16_t local = relay_ != nullptr ? static_cast<uint16_t>(~relay_->voices()) : uint16_t{0xFFFF};
    // Only this engine's own voices count here; their models were never run for the others. If the
    // relay's voices are 0xF000, local is 0x0FFF.
    uint16_t sounding = soundingMask() & local;
    const VoiceRelay::Span* taken = nullptr;
    if (relay_ != nullptr) {
        taken = relay_->beginPop();
        if (taken == nullptr || taken->length != n) {
            // The two engines were not given the same calls: nothing here
            // can be trusted, so the relay is marked for the owner to see.
            relay_->markBroken();
            std::fill_n(left + offset, n, 0.0f);
            std::fill_n(right + offset, n, 0.0f);
            return;
        }
        // The helper's voices join the mask so that the silence test below does not skip a span in
        // which only they sound.
        sounding = static_cast<uint16_t>(sounding | taken->sounding);
    }

    // The bank takes its steps whether or not a metallic voice listens.
    if ((local & kMetallicVoices) != 0 && (sounding & kMetallicVoices) == 0)
        bank_.renderBlock(nullptr, nullptr, nullptr, n);

    // Nothing sounds and every effect is asleep: the whole span is silence.
    // The effects take their asleep steps at once; the master section has no
    // state to move while it is bypassed.
    const bool masterBypassed = settings.masterIndex == 0 || settings.masterDrive < 0.001f;
    // Own outputs and parts need no filling on this path, since renderMulti() has already cleared
    // them. The span taken from the relay must still be given back, or the two engines would fall
    // out of step.
    if (sounding == 0 && masterBypassed && !settings.compOn && reverbLeft_.canSkipSilence() &&
        reverbRight_.canSkipSilence() && delay_.canSkipSilence()) {
        if (taken != nullptr)
            relay_->endPop();
        reverbLeft_.skipSilence(n);
        reverbRight_.skipSilence(n);
        delay_.skipSilence(n);
        std::fill_n(left + offset, n, 0.0f);
        std::fill_n(right + offset, n, 0.0f);
        return;
    }

    // Sets count and source for all sixteen voices, with a count of 0 for those not rendered here.
    // The loop below then points the relay's voices at the span, so it has to come second.
    renderVoices(sounding & local, settings, n, nullptr);
    if (taken != nullptr) {
        for (int v = 0; v < kNumVoices; ++v) {
            const auto u = static_cast<size_t>(v);
            if (((local >> v) & 1u) == 0) {
                voiceCount_[u] = taken->count[u];
                mixSource_[u] = taken->out[u].data();
            }
        }
    }
    mixVoices(settings, offset, n);
    // The span is given back only after the mix, because until then mixSource_ points into its
    // buffers.
    if (taken != nullptr)
        relay_->endPop();
    // This order matters: renderBus() leaves the reverb and delay signals in the buffers that
    // writeReturnParts() copies from.
    renderBus(settings, left + offset, right + offset, n);
    writeReturnParts(settings, offset, n);
}

// The helper's span: the relay's voices into the next free span of the
// relay, nothing of the effects, silence on the outputs.
void DrumEngine::renderHelperSpan(const CallSettings& settings, float* left, float* right, int offset, int n) {
    const uint16_t mine = relay_->voices();
    const uint16_t sounding = soundingMask() & mine;
    if ((mine & kMetallicVoices) != 0 && (sounding & kMetallicVoices) == 0)
        bank_.renderBlock(nullptr, nullptr, nullptr, n);
    if (VoiceRelay::Span* span = relay_->beginPush()) {
        renderVoices(sounding, settings, n, span);
        // Length, mask and counts must be complete before endPush() passes the span on; the owner
        // compares the length with its own and mixes by the counts. Without a free span no voice
        // is rendered and nothing is pushed.
        span->length = n;
        span->sounding = sounding;
        span->count = voiceCount_;
        relay_->endPush();
    }
    std::fill_n(left + offset, n, 0.0f);
    std::fill_n(right + offset, n, 0.0f);
}

void DrumEngine::renderVoices(uint16_t sounding, const CallSettings& settings, int n, VoiceRelay::Span* into) {
    constexpr unsigned kOnBankSum = (1u << CH) | (1u << OH) | (1u << CY);
    if ((sounding & kMetallicVoices) != 0) {
        // The bank steps first; the hats and the cymbal take its sum, the
        // cowbell two of its phases. Where the sum is not needed the bank
        // only steps, which moves it the same way.
        const bool phases = ((sounding >> CB) & 1u) != 0;
        bank_.renderBlock((sounding & kOnBankSum) != 0 ? bankSamples_.data() : nullptr,
                          phases ? bankPhases4_.data() : nullptr, phases ? bankPhases5_.data() : nullptr, n);
    }
    std::array<float*, kNumVoices> out{};
    std::array<int, kNumVoices> limit{};
    int end = 0;
    for (int v = 0; v < kNumVoices; ++v) {
        const auto u = static_cast<size_t>(v);
        // The helper renders straight into the relay's span, which saves a copy; otherwise the
        // samples go to this engine's own buffers. mixVoices() finds them through mixSource_
        // either way.
        out[u] = into != nullptr ? into->out[u].data() : voiceOut_[u].data();
        mixSource_[u] = out[u];
        limit[u] = ((sounding >> v) & 1u) != 0 ? renderLimit(v, n) : 0;
        end = std::max(end, limit[u]);
    }
    std::array<int, kNumVoices> rendered{};
    renderModels(out, limit, rendered, end);
    for (int v = 0; v < kNumVoices; ++v) {
        const auto u = static_cast<size_t>(v);
        voiceCount_[u] = limit[u] > 0 ? renderStrip(v, settings.level[u], rendered[u], out[u]) : 0;
    }
}

// Counts the samples up to and including the one on which a fade closes the gate. With a gate of
// 0.02 and a step of -0.0113 the second sample falls below zero, so the limit is 2 and
// renderStrip() keeps 1. Both must add the step in the same way to agree on that sample.
int DrumEngine::renderLimit(int voice, int n) const {
    const auto& ch = channels_[static_cast<size_t>(voice)];
    if (!(ch.fadeStep < 0.0f))
        return n;
    float g = ch.gate;
    for (int i = 0; i < n; ++i) {
        g += ch.fadeStep;
        if (g <= 0.0f)
            return i + 1;
    }
    return n;
}

void DrumEngine::renderModels(const std::array<float*, kNumVoices>& out, const std::array<int, kNumVoices>& limit,
                              std::array<int, kNumVoices>& rendered, int end) {
    const std::array<float*, kNumVoices> to = out;
    const std::array<int, kNumVoices> upTo = limit;
    std::array<int, kNumVoices> count{};
    // Each group's last sample, so that a group with nothing to render costs
    // one comparison a sample.
    auto groupEnd = [&upTo](int first, int last) {
        int e = 0;
        for (int v = first; v <= last; ++v)
            e = std::max(e, upTo[static_cast<size_t>(v)]);
        return e;
    };
    const int drumsEnd = groupEnd(BD, SD), tomsEnd = groupEnd(LT, HC), smallEnd = groupEnd(RS, CP);
    const int metalEnd = groupEnd(CB, CY);
    for (int i = 0; i < end; ++i) {
        // Steps a model only within its limit and while it is active. The count ends one past the
        // last sample written: a model that finishes on its third sample leaves 3, even with a
        // limit of 64. Samples beyond the count are left over from earlier spans and must not be
        // read.
        auto take = [&](int v, auto& model, auto&& renderOne) {
            const auto u = static_cast<size_t>(v);
            if (i < upTo[u] && model.active) {
                to[u][i] = renderOne();
                count[u] = i + 1;
            }
        };
        const auto k = static_cast<size_t>(i);
        if (i < drumsEnd) {
            take(BD, bassDrum_, [this] { return bassDrum_.next(); });
            take(SD, snare_, [this] { return snare_.next(); });
        }
        if (i < tomsEnd) {
            for (int t = 0; t < 6; ++t) {
                auto& tom = tomsCongas_[static_cast<size_t>(t)];
                take(LT + t, tom, [&tom] { return tom.next(); });
            }
        }
        if (i < smallEnd) {
            take(RS, rimShot_, [this] { return rimShot_.renderOne(); });
            take(CL, claves_, [this] { return claves_.next(); });
            take(MA, maracas_, [this] { return maracas_.next(); });
            take(CP, clap_, [this] { return clap_.next(); });
        }
        if (i < metalEnd) {
            // The bank's buffers were filled for the whole span before this loop, so each voice
            // reads the value belonging to its own sample.
            take(CB, cowbell_, [this, k] { return cowbell_.next(bankPhases4_[k], bankPhases5_[k]); });
            take(CH, closedHat_, [this, k] { return closedHat_.next(bankSamples_[k]); });
            take(OH, openHat_, [this, k] { return openHat_.next(bankSamples_[k]); });
            take(CY, cymbal_, [this, k] { return cymbal_.next(bankSamples_[k]); });
        }
    }
    rendered = count;
}

int DrumEngine::renderStrip(int voice, float level, int rendered, float* x) {
    auto& ch = channels_[static_cast<size_t>(voice)];
    const bool fading = ch.fadeStep < 0.0f;
    const float fadeStep = ch.fadeStep;

    // The samples the voice gives: all it rendered, less the one on which a
    // fade closed the gate.
    int count = rendered;
    float gate = ch.gate;
    if (fading) {
        for (int i = 0; i < rendered; ++i) {
            gate += fadeStep;
            if (gate <= 0.0f) {
                count = i;
                break;
            }
            // The gate is kept for each sample because it is applied at the end, after the
            // distortion has run over the whole block.
            gateRun_[static_cast<size_t>(i)] = gate;
        }
        // The gate closed within this span, so the voice counts as silent from the next one on.
        // Otherwise the value reached is stored and the fade goes on from there.
        if (count < rendered) {
            ch.gate = 0.0f;
            ch.fadeStep = 0.0f;
        } else {
            ch.gate = gate;
        }
    }

    const float scale = kVoiceScales[static_cast<size_t>(voice)];
    for (int i = 0; i < count; ++i)
        x[i] = x[i] * scale;
    // Level, gain and gate come after the distortion, so a fade or a level change makes the voice
    // quieter without altering its distorted tone. Below 0.001 the distortion is bypassed.
    if (ch.cachedDrive >= 0.001f)
        distortBlock(ch.cachedType, ch.distortion, x, count, ch.cachedDrive, ch.makeup);

    const float gain = ch.gain;
    if (fading) {
        for (int i = 0; i < count; ++i)
            x[i] = x[i] * level * gain * gateRun_[static_cast<size_t>(i)];
    } else {
        for (int i = 0; i < count; ++i)
            x[i] = x[i] * level * gain * gate;
    }
    return count;
}

void DrumEngine::mixVoices(const CallSettings& settings, int offset, int n) {
    // The buses are cleared over the full span because the voices add to them and may give fewer
    // than n samples.
    std::fill_n(revBus_.data(), n, 0.0f);
    std::fill_n(dlyBus_.data(), n, 0.0f);
    std::fill_n(dryLeft_.data(), n, 0.0f);
    std::fill_n(dryRight_.data(), n, 0.0f);
    float* rev = revBus_.data();
    float* dly = dlyBus_.data();
    float* dryL = dryLeft_.data();
    float* dryR = dryRight_.data();
    for (int v = 0; v < kNumVoices; ++v) {
        const auto u = static_cast<size_t>(v);
        const int count = voiceCount_[u];
        if (count == 0)
            continue;
        const float* out = mixSource_[u];
        const float revAmount = settings.revAmount[u];
        const float dlyAmount = settings.dlyAmount[u];
        // An own output is mono: it takes the master volume but no pan, and passes neither the
        // master distortion nor the compressor. Samples are assigned, not added, as each such
        // buffer belongs to one voice.
        if (float* own = settings.ownOutput[u]) {
            own += offset;
            const float volume = settings.volume;
            for (int i = 0; i < count; ++i) {
                rev[i] += out[i] * revAmount;
                dly[i] += out[i] * dlyAmount;
                own[i] = outputGuard(out[i] * volume);
            }
        } else {
            const float panLeft = settings.panLeft[u];
            const float panRight = settings.panRight[u];
            for (int i = 0; i < count; ++i) {
                const float x = out[i];
                rev[i] += x * revAmount;
                dly[i] += x * dlyAmount;
                dryL[i] += x * panLeft;
                dryR[i] += x * panRight;
            }
            writeVoicePart(settings, v, offset, count);
        }
    }
}

void DrumEngine::writeVoicePart(const CallSettings& settings, int voice, int offset, int count) {
    const auto u = static_cast<size_t>(voice);
    const float* out = mixSource_[u];
    const float volume = settings.volume;
    const float panLeft = settings.panLeft[u];
    const float panRight = settings.panRight[u];
    // Left and right parts lie side by side, so voice 3 uses entries 6 and 7. They carry pan and
    // volume but not the master distortion or the compressor, so with either of these on the parts
    // do not add up to the mix.
    if (float* left = settings.parts[2 * u]) {
        left += offset;
        for (int i = 0; i < count; ++i)
            left[i] = outputGuard(out[i] * panLeft * volume);
    }
    if (float* right = settings.parts[2 * u + 1]) {
        right += offset;
        for (int i = 0; i < count; ++i)
            right[i] = outputGuard(out[i] * panRight * volume);
    }
}

void DrumEngine::writeReturnParts(const CallSettings& settings, int offset, int n) {
    const float volume = settings.volume;
    const bool pingPong = settings.pingPong;
    const std::array<const float*, 4> returns{wetLeft_.data(), wetRight_.data(), echoLeft_.data(),
                                              pingPong ? echoRight_.data() : echoLeft_.data()};
    // The four returns follow each other from kReverbPart: reverb left and right, then echo left
    // and right. Without ping-pong the echo is mono and both of its parts get the same signal.
    for (size_t k = 0; k < returns.size(); ++k) {
        float* part = settings.parts[static_cast<size_t>(kReverbPart) + k];
        if (part == nullptr)
            continue;
        part += offset;
        for (int i = 0; i < n; ++i)
            part[i] = outputGuard(returns[k][i] * volume);
    }
}

void DrumEngine::renderBus(const CallSettings& settings, float* left, float* right, int n) {
    ReverbUnit::processStereo(reverbLeft_, reverbRight_, revBus_.data(), wetLeft_.data(), wetRight_.data(), n);
    // Outside ping-pong one echo buffer serves both sides; echoRight_ is not written then and
    // would hold old samples.
    const float* echoRight = echoLeft_.data();
    if (settings.pingPong) {
        delay_.processPingPongBlock(dlyBus_.data(), echoLeft_.data(), echoRight_.data(), n);
        echoRight = echoRight_.data();
    } else {
        delay_.processBlock(dlyBus_.data(), echoLeft_.data(), n);
    }

    float* l = dryLeft_.data();
    float* r = dryRight_.data();
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        l[i] = l[i] + wetLeft_[k] + echoLeft_[k];
        r[i] = r[i] + wetRight_[k] + echoRight[i];
    }
    if (settings.masterIndex > 0) {
        // Each side has its own distortion state, while type, drive and makeup are shared. The
        // type comes from the cache renderMulti() updated for this call.
        distortBlock(masterCachedType_, masterDistortion_[0], l, n, settings.masterDrive, masterMakeup_);
        distortBlock(masterCachedType_, masterDistortion_[1], r, n, settings.masterDrive, masterMakeup_);
    }
    if (settings.compOn)
        compressor_.processBlock(l, r, n);
    // Volume follows the distortion and the compressor, so turning it does not change how hard
    // they work. The guard comes last and sees the values that actually leave the engine.
    const float volume = settings.volume;
    for (int i = 0; i < n; ++i) {
        left[i] = outputGuard(l[i] * volume);
        right[i] = outputGuard(r[i] * volume);
    }
}

} // namespace korvo
