// Cowbell, hi-hats and cymbal, heard through the engine.

#include "EngineTestSupport.h"
#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace korvo {
namespace {

using test::freshEngine;

constexpr double kRate = 44100.0;
constexpr int kBlock = 256;

int samples(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// Every voice on its own output, so each can be measured alone.
struct Taps {
    std::array<std::vector<float>, kNumVoices> voice;

    const std::vector<float>& operator[](int v) const { return voice[static_cast<size_t>(v)]; }
};

// Renders n more samples in processor-sized blocks, appending to the taps.
void renderInto(DrumEngine& engine, Taps& taps, int n) {
    std::array<float, kBlock> left{}, right{};
    std::array<std::array<float, kBlock>, kNumVoices> own{};
    std::array<float*, kNumVoices> outs{};
    for (size_t v = 0; v < outs.size(); ++v)
        outs[v] = own[v].data();
    for (int done = 0; done < n;) {
        const int count = std::min(kBlock, n - done);
        engine.renderMulti(left.data(), right.data(), outs.data(), count);
        for (size_t v = 0; v < outs.size(); ++v)
            taps.voice[v].insert(taps.voice[v].end(), own[v].begin(), own[v].begin() + count);
        done += count;
    }
}

Taps renderTaps(DrumEngine& engine, int n) {
    Taps taps;
    renderInto(engine, taps, n);
    return taps;
}

using test::peak;
using test::rms;

// Index of the last sample above threshold, or -1.
int lastAbove(const std::vector<float>& x, double threshold) {
    for (int i = static_cast<int>(x.size()) - 1; i >= 0; --i)
        if (std::fabs(static_cast<double>(x[static_cast<size_t>(i)])) > threshold)
            return i;
    return -1;
}

const char* prefix(int voice) { return kVoiceIds[static_cast<size_t>(voice)].data(); }

void setVoice(DrumEngine& engine, int voice, const char* suffix, int raw) {
    test::set(engine, std::string(kVoiceIds[static_cast<size_t>(voice)]) + "_" + suffix, raw);
}

float converted(const DrumEngine& engine, int voice, const char* suffix) {
    return engine.convertedValue(findParameter(std::string(kVoiceIds[static_cast<size_t>(voice)]) + "_" + suffix));
}

void hit(DrumEngine& engine, int voice, int velocity = 127) {
    engine.trigger(static_cast<unsigned>(voice), velocity, 1.0f);
}

// ---------------------------------------------------------------------------
// Shared tuning

TEST(MetallicVoices, MostRecentTriggerRetunesTheSharedOscillators) {
    // A long hat rings at its own tuning; a second metallic voice triggered
    // 100 ms later retunes the bank under it. The hat's own output is compared
    // with the same hat left alone: four times the oscillator rate means four
    // times as many edges, so about twice the level; the same tuning leaves
    // the hat untouched, so retuning does not disturb the running phases.
    struct Case {
        int hat;
        int hatTune;
        int other;
        int otherTune;
        double lo, hi; // level ratio after the second trigger; the same tuning must change nothing
    };
    const Case cases[] = {
        {CH, 0, CB, 127, 1.8, 2.25}, {CH, 127, CB, 0, 0.44, 0.56}, {OH, 0, CB, 127, 1.8, 2.25},
        {OH, 0, CY, 127, 1.8, 2.25}, {CH, 0, OH, 127, 1.8, 2.25},  {OH, 127, CH, 0, 0.44, 0.56},
        {CH, 40, CB, 40, 1.0, 1.0},  {OH, 90, CY, 90, 1.0, 1.0},
    };
    const int before = samples(0.1), after = samples(0.2);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(prefix(c.hat)) + " then " + prefix(c.other));
        auto alone = freshEngine();
        auto retuned = freshEngine();
        for (auto* e : {alone.get(), retuned.get()}) {
            test::set(*e, "hh_choke", 0);
            setVoice(*e, c.hat, "tune", c.hatTune);
            setVoice(*e, c.hat, "decay", 127);
            setVoice(*e, c.other, "tune", c.otherTune);
            hit(*e, c.hat);
        }
        Taps a = renderTaps(*alone, before);
        Taps b = renderTaps(*retuned, before);
        ASSERT_EQ(a[c.hat], b[c.hat]);
        hit(*retuned, c.other);
        renderInto(*alone, a, after);
        renderInto(*retuned, b, after);
        if (c.hatTune == c.otherTune) {
            EXPECT_EQ(a[c.hat], b[c.hat]);
            continue;
        }
        const int from = before + samples(0.01), to = before + after;
        const double ratio = rms(b[c.hat], from, to) / rms(a[c.hat], from, to);
        EXPECT_GT(ratio, c.lo);
        EXPECT_LT(ratio, c.hi);
    }
}

// ---------------------------------------------------------------------------
// Free-running bank

// One metallic voice built outside the engine on its own bank, scaled as the
// engine's channel strip scales it at default settings.
struct ReferenceVoice {
    MetalOscillatorBank bank;
    CowbellVoice cowbell;
    HiHatVoice hat;
    CymbalVoice cymbal;
    int voice;

    explicit ReferenceVoice(int v) : voice(v) {
        bank.prepare(kRate);
        cowbell.prepare(kRate, bank);
        hat.prepare(kRate, bank, v == OH ? 1 : 0);
        cymbal.prepare(kRate, bank);
    }

    void trigger(const TriggerInputs& in) {
        if (voice == CB)
            cowbell.trigger(in);
        else if (voice == CY)
            cymbal.trigger(in);
        else
            hat.trigger(in);
    }

    float render() {
        if (voice == CB) {
            bank.advance();
            return cowbell.render();
        }
        const double x = bank.renderSample();
        return voice == CY ? cymbal.render(x) : hat.render(x);
    }
};

TEST(MetallicVoices, BankKeepsRunningWhileNothingSounds) {
    // The same hit after different idle stretches must start from the phases a
    // bank reaches after that many steps, not from where it was prepared.
    struct Case {
        int voice;
        int idle;
    };
    const Case cases[] = {{CB, 0},    {CB, 1000}, {CB, 44107}, {CH, 0},    {CH, 999},
                          {OH, 5000}, {CY, 0},    {CY, 257},   {CY, 30000}};
    const int n = 4096;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(prefix(c.voice)) + " after " + std::to_string(c.idle));
        auto engine = freshEngine();
        renderTaps(*engine, c.idle);
        // Velocity 63 keeps the velocity gain below 1, so the drive is exactly 4.
        hit(*engine, c.voice, 63);
        const Taps heard = renderTaps(*engine, n);

        ReferenceVoice ref(c.voice);
        for (int i = 0; i < c.idle; ++i)
            ref.bank.advance();
        TriggerInputs in;
        in.tune = converted(*engine, c.voice, "tune");
        in.decay = converted(*engine, c.voice, "decay");
        in.drive = 4.0f;
        ref.trigger(in);
        const float gain = DrumEngine::kVoiceScales[static_cast<size_t>(c.voice)] *
                           converted(*engine, c.voice, "level") * engine->channel(c.voice).gain *
                           engine->convertedValue(findParameter("volume"));

        const auto& out = heard[c.voice];
        const double tolerance = 1e-6 * peak(out);
        double mismatch = 0.0;
        for (int i = 0; i < n; ++i)
            mismatch = std::max(mismatch, std::fabs(static_cast<double>(out[static_cast<size_t>(i)]) -
                                                    static_cast<double>(ref.render()) * gain));
        EXPECT_LE(mismatch, tolerance);

        if (c.idle > 0) {
            auto atOnce = freshEngine();
            hit(*atOnce, c.voice, 63);
            const Taps first = renderTaps(*atOnce, n);
            double diff = 0.0;
            for (int i = 0; i < n; ++i)
                diff += std::pow(
                    static_cast<double>(first[c.voice][static_cast<size_t>(i)]) - out[static_cast<size_t>(i)], 2.0);
            EXPECT_GT(std::sqrt(diff / n), 0.3 * rms(out, 0, n));
        }
    }
}

TEST(MetallicVoices, SuccessiveCowbellHitsStartAtDifferentPhases) {
    auto engine = freshEngine();
    hit(*engine, CB);
    const int n = 2048;
    const Taps first = renderTaps(*engine, n);
    Taps tail;
    for (int i = 0; i < 400 && engine->isSounding(CB); ++i)
        renderInto(*engine, tail, kBlock);
    ASSERT_FALSE(engine->isSounding(CB));
    hit(*engine, CB);
    const Taps second = renderTaps(*engine, n);

    // Both hits carry the same energy, but not the same waveform.
    const double a = rms(first[CB], 0, n), b = rms(second[CB], 0, n);
    EXPECT_NEAR(b / a, 1.0, 0.25);
    double diff = 0.0;
    for (int i = 0; i < n; ++i)
        diff +=
            std::pow(static_cast<double>(first[CB][static_cast<size_t>(i)]) - second[CB][static_cast<size_t>(i)], 2.0);
    EXPECT_GT(std::sqrt(diff / n), 0.3 * a);
}

TEST(MetallicVoices, CowbellSoundsTheTwoHighestOscillatorsAtItsTuning) {
    // The two strongest lines between 450 and 1000 Hz (times the tuning) are
    // the 803.1 Hz and 541.7 Hz squares; the 521 Hz one nearby is not used.
    const int n = samples(0.5);
    std::vector<double> lineStrength;
    for (int tuneRaw : {0, 64, 127}) {
        SCOPED_TRACE("cb_tune " + std::to_string(tuneRaw));
        auto engine = freshEngine();
        test::set(*engine, "cb_tune", tuneRaw);
        const double ratio = engine->convertedValue(findParameter("cb_tune"));
        hit(*engine, CB);
        const Taps out = renderTaps(*engine, n);
        std::vector<double> windowed(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            windowed[static_cast<size_t>(i)] =
                (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n)) * out[CB][static_cast<size_t>(i)];
        const auto magnitude = [&](double f) {
            std::complex<double> acc = 0.0, w = 1.0;
            const std::complex<double> rot = std::polar(1.0, -2.0 * std::numbers::pi * f / kRate);
            for (double x : windowed) {
                acc += x * w;
                w *= rot;
            }
            return std::abs(acc);
        };
        std::vector<std::pair<double, double>> spectrum; // (frequency, magnitude)
        for (double f = 450.0 * ratio; f <= 1000.0 * ratio; f += ratio)
            spectrum.emplace_back(f, magnitude(f));
        const auto strongest = [&](double awayFrom) {
            std::pair<double, double> best{0.0, 0.0};
            for (const auto& [f, m] : spectrum)
                if (std::fabs(f - awayFrom) > 15.0 * ratio && m > best.second)
                    best = {f, m};
            return best.first;
        };
        lineStrength.push_back(magnitude(803.1 * ratio));
        const double first = strongest(0.0);
        const double second = strongest(first);
        EXPECT_NEAR(std::min(first, second), 541.7 * ratio, 2.0 * ratio);
        EXPECT_NEAR(std::max(first, second), 803.1 * ratio, 2.0 * ratio);
    }
    // Its band-pass moves with the tuning, so the main line keeps its strength.
    EXPECT_NEAR(lineStrength[0] / lineStrength[1], 1.0, 0.2);
    EXPECT_NEAR(lineStrength[2] / lineStrength[1], 1.0, 0.2);
}

TEST(MetallicVoices, CowbellDecaysInAFastAndASlowPart) {
    // The cowbell shapes its enveloped signal x = s(t) E(t) by x + 2x^2, so
    // doubling the drive doubles the linear part of its output and quadruples
    // the square: hits with drives 4 and 8 (outputs a, b) give the linear part
    // (4a - b) / 2. Between a short and a long decay, on the same oscillators,
    // the linear parts differ only by their envelopes: 0.77 of the level falls
    // with a 15 ms time constant, 0.23 with a time constant of 0.14 / 0.43 of
    // the decay.
    const int n = samples(0.15);
    const auto linearPart = [&](float decay) {
        std::array<std::vector<double>, 2> out;
        for (size_t k = 0; k < out.size(); ++k) {
            MetalOscillatorBank bank;
            bank.prepare(kRate);
            CowbellVoice cowbell;
            cowbell.prepare(kRate, bank);
            TriggerInputs in;
            in.tune = 1.0f;
            in.decay = decay;
            in.drive = k == 0 ? 4.0f : 8.0f;
            cowbell.trigger(in);
            for (int i = 0; i < n; ++i) {
                bank.advance();
                out[k].push_back(cowbell.render());
            }
        }
        std::vector<float> linear(static_cast<size_t>(n));
        for (size_t i = 0; i < linear.size(); ++i)
            linear[i] = static_cast<float>((4.0 * out[0][i] - out[1][i]) / 2.0);
        return linear;
    };
    const auto envelope = [](double t, double decay) {
        return 0.77 * std::exp(-t / 0.015) + 0.23 * std::exp(-t / (decay * 0.14 / 0.43));
    };
    const double shortDecay = 0.1, longDecay = 2.0;
    const auto a = linearPart(static_cast<float>(shortDecay));
    const auto b = linearPart(static_cast<float>(longDecay));
    const int window = samples(0.002);
    for (int start = window; start + window <= n; start += window) {
        double expectA = 0.0, expectB = 0.0;
        for (int i = start; i < start + window; ++i) {
            expectA += std::pow(envelope(i / kRate, shortDecay), 2.0);
            expectB += std::pow(envelope(i / kRate, longDecay), 2.0);
        }
        const double expected = std::sqrt(expectA / expectB);
        EXPECT_NEAR(rms(a, start, start + window) / rms(b, start, start + window), expected, 0.005 + 0.02 * expected)
            << "at " << start / kRate << " s";
    }
}

TEST(MetallicVoices, CowbellGrowsWithVelocityWhileItsChannelGainStaysCapped) {
    double previous = 0.0;
    for (int velocity : {40, 64, 96, 127}) {
        auto engine = freshEngine();
        hit(*engine, CB, velocity);
        EXPECT_LE(engine->channel(CB).gain, 1.0f);
        const Taps out = renderTaps(*engine, samples(0.05));
        const double level = rms(out[CB], 0, samples(0.05));
        EXPECT_GT(level, previous) << velocity;
        previous = level;
    }
}

// ---------------------------------------------------------------------------
// Envelopes

// The amplifier curve the envelopes pass through: nothing up to 0.5899, a
// quadratic knee to 1.7899, then linear.
double amplified(double e) {
    if (e <= 0.5899)
        return 0.0;
    return e < 1.7899 ? (e - 0.5899) * (e - 0.5899) / 2.4 : e - 1.1899;
}

// Envelope values the hats should follow, time measured from the trigger.
double closedEnvelope(double t, double decay) {
    const double attack = 1.0244e-4 * std::log(200.0); // rise to 99.5 % of 4
    return t < attack ? 4.0 * (1.0 - std::exp(-t / 1.0244e-4)) : 3.98 * std::exp(-(t - attack) / (0.5 * decay));
}

double openEnvelope(double t, double decay) {
    const double attack = 0.006 * std::log(100.0); // rise to 99 % of 4
    if (t < attack)
        return 4.0 * (1.0 - std::exp(-t / 0.006));
    const double fall = t - attack - 0.3 * decay;
    return fall < 0.0 ? 3.96 : std::max(3.96 - fall * 4.0 / (0.7 * decay), 0.0);
}

TEST(MetallicVoices, HatFilterChainsHaveTheirResponses) {
    // Fed an impulse in place of the bank, a hat is a fixed linear chain: the
    // second difference, two high-passes (prewarped analog s^2 / (s^2 + s/Q + 1)),
    // one or five one-pole low-passes and a one-pole 200 Hz high-pass. The
    // shape of its measured response must be that chain's.
    struct Case {
        int mode;
        double hp1, q1, hp2, q2;
        int lowPasses;
        double lowPass;
    };
    const Case cases[] = {{0, 5200.0, 1.6, 2700.0, 0.75, 1, 10500.0}, {1, 6200.0, 0.9, 5200.0, 0.8, 5, 5900.0}};
    using cd = std::complex<double>;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode == 0 ? "closed" : "open");
        MetalOscillatorBank bank;
        bank.prepare(kRate);
        HiHatVoice hat;
        hat.prepare(kRate, bank, c.mode);
        TriggerInputs in;
        in.tune = 1.0f;
        in.decay = c.mode == 0 ? 0.5f : 1.5f;
        hat.trigger(in);
        for (int i = 0; i < 2000; ++i) // past the attack
            hat.render(0.0);
        std::vector<double> impulse(4096);
        for (size_t i = 0; i < impulse.size(); ++i)
            impulse[i] = hat.render(i == 0 ? 1.0 : 0.0);

        const auto measured = [&](double f) {
            cd acc = 0.0, w = 1.0;
            const cd rot = std::polar(1.0, -2.0 * std::numbers::pi * f / kRate);
            for (double h : impulse) {
                acc += h * w;
                w *= rot;
            }
            return std::abs(acc);
        };
        const auto chain = [&](double f) {
            const cd z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / kRate); // z^-1
            const auto highPass = [&](double f0, double q) {
                const cd s = cd(0.0, std::tan(std::numbers::pi * f / kRate) / std::tan(std::numbers::pi * f0 / kRate));
                return s * s / (s * s + s / q + 1.0);
            };
            const auto pole = [](double fc) { return std::exp(-2.0 * std::numbers::pi * fc / kRate); };
            const double kl = pole(c.lowPass), kh = pole(200.0);
            cd h = (1.0 - z1) * (1.0 - z1) * highPass(c.hp1, c.q1) * highPass(c.hp2, c.q2);
            h *= std::pow((1.0 - kl) / (1.0 - kl * z1), c.lowPasses);
            h *= kh * (1.0 - z1) / (1.0 - kh * z1);
            return std::abs(h);
        };
        const double reference = measured(8000.0) / chain(8000.0);
        for (double f : {1000.0, 2000.0, 3000.0, 5000.0, 6500.0, 10000.0, 14000.0, 18000.0})
            EXPECT_NEAR(measured(f) / chain(f), reference, 0.005 * reference) << f << " Hz";
    }
}

TEST(MetallicVoices, HatEnvelopesHaveTheirShapes) {
    // Two engines play the same hat with different decays. They share the
    // oscillator signal and the filters, so the ratio of their levels is the
    // ratio of their amplified envelopes: the closed hat falls exponentially
    // with a time constant of half its decay, the open hat holds for 30 % of
    // its decay and then falls linearly, reaching zero at the decay time.
    struct Case {
        int hat;
        int decayRaw;
        int referenceRaw;
    };
    const Case cases[] = {{CH, 20, 127}, {CH, 80, 127}, {OH, 30, 127}, {OH, 74, 127}};
    const int window = samples(0.005);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(prefix(c.hat)) + " decay " + std::to_string(c.decayRaw));
        auto shortHat = freshEngine();
        auto longHat = freshEngine();
        setVoice(*shortHat, c.hat, "decay", c.decayRaw);
        setVoice(*longHat, c.hat, "decay", c.referenceRaw);
        const double decay = converted(*shortHat, c.hat, "decay");
        const double reference = converted(*longHat, c.hat, "decay");
        const auto envelope = c.hat == CH ? closedEnvelope : openEnvelope;
        hit(*shortHat, c.hat);
        hit(*longHat, c.hat);
        const int n = samples(c.hat == CH ? 1.2 * decay : std::min(decay + 0.03, 0.47));
        const Taps a = renderTaps(*shortHat, n);
        const Taps b = renderTaps(*longHat, n);

        int checked = 0;
        for (int start = window; start + window <= n; start += window) {
            double expectA = 0.0, expectB = 0.0;
            for (int i = start; i < start + window; ++i) {
                const double t = (i + 1) / kRate;
                expectA += std::pow(amplified(envelope(t, decay)), 2.0);
                expectB += std::pow(amplified(envelope(t, reference)), 2.0);
            }
            const double expected = std::sqrt(expectA / expectB);
            const double measured = rms(a[c.hat], start, start + window) / rms(b[c.hat], start, start + window);
            EXPECT_NEAR(measured, expected, 0.004 + 0.02 * expected) << "at " << start / kRate << " s";
            ++checked;
        }
        EXPECT_GT(checked, 8);
    }
}

TEST(MetallicVoices, VoicesFallSilentBelowTheAmplifierThresholdThenGoIdle) {
    // Below an envelope value of 0.5899 the amplifier passes nothing, so the
    // sound stops cleanly (filter tails aside) when the envelope crosses it;
    // the voice goes idle once its own condition holds: the open hat when its
    // envelope is 0, the closed hat below half the threshold, the cymbal when
    // its body has fallen below half the threshold.
    struct Case {
        int voice;
        int decayRaw;
    };
    const Case cases[] = {{CH, 0}, {CH, 64}, {CH, 127}, {OH, 0}, {OH, 64}, {OH, 127}, {CY, 0}, {CY, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(prefix(c.voice)) + " decay " + std::to_string(c.decayRaw));
        auto engine = freshEngine();
        setVoice(*engine, c.voice, "decay", c.decayRaw);
        const double decay = converted(*engine, c.voice, "decay");
        double audibleEnd = 0.0, idleAt = 0.0; // predicted, in seconds
        if (c.voice == CH) {
            const double tau = 0.5 * std::max(decay, 0.02), attack = 1.0244e-4 * std::log(200.0);
            audibleEnd = attack + tau * std::log(3.98 / 0.5899);
            idleAt = attack + tau * std::log(3.98 / 0.29495);
        } else if (c.voice == OH) {
            const double attack = 0.006 * std::log(100.0), fall = 4.0 / (0.7 * decay);
            audibleEnd = attack + 0.3 * decay + (3.96 - 0.5899) / fall;
            idleAt = attack + 0.3 * decay + 3.96 / fall;
        } else {
            const double attack = 0.07 * std::log(100.0), fall = 4.0 / std::max(decay, 0.1);
            audibleEnd = attack + (3.96 - 0.5899) / fall;
            idleAt = attack + (3.96 - 0.29495) / fall;
        }
        hit(*engine, c.voice);
        Taps out;
        int idleSample = -1;
        const int limit = samples(idleAt + 0.2);
        while (static_cast<int>(out[c.voice].size()) < limit) {
            renderInto(*engine, out, 32);
            if (idleSample < 0 && !engine->isSounding(c.voice))
                idleSample = static_cast<int>(out[c.voice].size());
        }
        const double last = lastAbove(out[c.voice], 1e-7 * peak(out[c.voice])) / kRate;
        EXPECT_GT(last, audibleEnd - 0.002);
        EXPECT_LT(last, audibleEnd + 0.005);
        ASSERT_GT(idleSample, 0) << "never went idle";
        EXPECT_GE(idleSample / kRate, std::max(idleAt, last));
        EXPECT_LE(idleSample / kRate, std::max(idleAt, last + 0.005) + 401 / kRate + 32 / kRate);
    }
}

TEST(MetallicVoices, CowbellGoesIdleAfterItsTwoDecaysDieAway) {
    struct Case {
        int decayRaw;
    };
    for (const Case c : {Case{0}, Case{62}, Case{127}}) {
        auto engine = freshEngine();
        test::set(*engine, "cb_decay", c.decayRaw);
        const double decay = engine->convertedValue(findParameter("cb_decay"));
        const double slow = decay > 0.05 ? decay * 0.14 / 0.43 : 0.016279069767441864;
        // The slow part starts at 0.23 x 0.125 x drive (4 at velocity 63).
        const double e0 = 0.23 * 0.125 * 4.0;
        hit(*engine, CB, 63);
        int idleSample = -1;
        for (int done = 0; done < samples(20.0 * slow + 0.5); done += kBlock) {
            renderTaps(*engine, kBlock);
            if (!engine->isSounding(CB)) {
                idleSample = done + kBlock;
                break;
            }
        }
        ASSERT_GT(idleSample, 0) << c.decayRaw;
        EXPECT_GE(idleSample / kRate, slow * std::log(e0 / 1e-4)) << c.decayRaw;
        EXPECT_LE(idleSample / kRate, slow * std::log(e0 / 1e-7) + 0.02) << c.decayRaw;
    }
}

// ---------------------------------------------------------------------------
// Choke

TEST(MetallicVoices, ChokeSilencesTheRingingHatWithinTwoMilliseconds) {
    struct Case {
        int choke;
        int ringing;
        int incoming;
        bool silenced;
    };
    const Case cases[] = {{1, OH, CH, true}, {0, OH, CH, false}, {2, OH, CH, true},
                          {2, CH, OH, true}, {1, CH, OH, false}, {0, CH, OH, false}};
    const int before = samples(0.05), after = samples(0.05), fade = static_cast<int>(std::ceil(0.002 * kRate));
    for (const auto& c : cases) {
        SCOPED_TRACE("choke " + std::to_string(c.choke) + ", " + prefix(c.ringing) + " hit by " + prefix(c.incoming));
        auto engine = freshEngine();
        test::set(*engine, "hh_choke", c.choke);
        setVoice(*engine, c.ringing, "decay", 127);
        hit(*engine, c.ringing);
        Taps out = renderTaps(*engine, before);
        hit(*engine, c.incoming);
        renderInto(*engine, out, after);

        const auto& ringing = out[c.ringing];
        const double level = rms(ringing, before - samples(0.01), before);
        ASSERT_GT(level, 0.0);
        if (c.silenced) {
            // The choke clears the envelope at once; the gate fade alone would
            // leave about 0.4 of the level in this stretch.
            EXPECT_LT(rms(ringing, before + fade / 4, before + fade), 0.05 * level);
            EXPECT_LT(lastAbove(ringing, 0.0), before + fade);
            EXPECT_FALSE(engine->isSounding(c.ringing));
        } else {
            EXPECT_GT(rms(ringing, before + fade, before + after), 0.5 * level);
            EXPECT_TRUE(engine->isSounding(c.ringing));
        }
        EXPECT_GT(rms(out[c.incoming], before, before + after), 0.0);
    }
}

TEST(MetallicVoices, ClosedHatRetriggerRisesFromItsPresentLevel) {
    // Retriggering a ringing closed hat does not reset its envelope, so there
    // is no dip at the new hit; a choke clears the envelope, so a hit during
    // the choke fade starts from nothing.
    struct Case {
        int choke;
        bool openHatFirst;
        bool dips;
    };
    const Case cases[] = {{0, false, false}, {0, true, false}, {1, true, false}, {2, true, true}};
    const int ring = samples(0.03), gap = 40, onset = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE("choke " + std::to_string(c.choke) + (c.openHatFirst ? " after open hat" : ""));
        auto engine = freshEngine();
        test::set(*engine, "hh_choke", c.choke);
        test::set(*engine, "ch_decay", 127);
        hit(*engine, CH);
        Taps out = renderTaps(*engine, ring);
        if (c.openHatFirst)
            hit(*engine, OH);
        renderInto(*engine, out, gap);
        hit(*engine, CH);
        renderInto(*engine, out, onset);
        const double ratio = rms(out[CH], ring + gap, ring + gap + onset) / rms(out[CH], ring - 220, ring);
        if (c.dips)
            EXPECT_LT(ratio, 0.35);
        else
            EXPECT_GT(ratio, 0.7);
    }
}

// ---------------------------------------------------------------------------
// Cymbal

TEST(MetallicVoices, CymbalInputFiltersPeakWhereTheirPrototypesDo) {
    // The prototypes peak near 2.94 kHz and 7.1 kHz. The bilinear map without
    // prewarping moves the digital peak to (rate / pi) atan(pi f / rate): close
    // to the prototype at a high rate, noticeably lower at the engine rate.
    struct Case {
        const char* name;
        AnalogThirdOrder prototype;
        double analogPeak;
        double rate;
    };
    const Case cases[] = {
        {"low", CymbalVoice::kLowInput, 2942.0, kRate},
        {"low", CymbalVoice::kLowInput, 2942.0, 8.0 * kRate},
        {"high", CymbalVoice::kHighInput, 7094.0, kRate},
        {"high", CymbalVoice::kHighInput, 7094.0, 8.0 * kRate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate));
        ThirdOrderFilter filter;
        filter.tune(c.prototype, c.rate);
        std::vector<double> impulse(static_cast<size_t>(0.02 * c.rate));
        for (size_t i = 0; i < impulse.size(); ++i)
            impulse[i] = filter.process(i == 0 ? 1.0 : 0.0);
        ASSERT_LT(std::fabs(impulse.back()), 1e-12);

        const auto response = [&](double f) {
            std::complex<double> acc = 0.0, w = 1.0;
            const std::complex<double> rot = std::polar(1.0, -2.0 * std::numbers::pi * f / c.rate);
            for (double h : impulse) {
                acc += h * w;
                w *= rot;
            }
            return std::abs(acc);
        };
        const auto analog = [&](double omega) {
            const std::complex<double> s(0.0, omega);
            const auto& p = c.prototype;
            return std::abs((p.b2 * s * s + p.b1 * s) / (p.a3 * s * s * s + p.a2 * s * s + p.a1 * s + 1.0));
        };
        // The measured response is the prototype's at the warped frequency.
        for (double f : {100.0, 1000.0, 2900.0, 7000.0, 15000.0}) {
            const double warped = 2.0 * c.rate * std::tan(std::numbers::pi * f / c.rate);
            EXPECT_NEAR(response(f), analog(warped), 1e-6 * analog(warped)) << f << " Hz";
        }
        double best = 0.0, bestLevel = 0.0;
        for (double f = 500.0; f < 15000.0; f += 10.0) {
            if (const double level = response(f); level > bestLevel) {
                best = f;
                bestLevel = level;
            }
        }
        const double expected = c.rate / std::numbers::pi * std::atan(std::numbers::pi * c.analogPeak / c.rate);
        EXPECT_NEAR(best, expected, 0.01 * expected);
        if (c.rate > kRate) {
            EXPECT_NEAR(best, c.analogPeak, 0.01 * c.analogPeak);
        }
    }
}

TEST(MetallicVoices, CymbalTransientsFadeWithFixedTimeConstants) {
    // Three engines play the same cymbal; two of them hit it again 10 ms and
    // 100 ms in, while its body is still rising. A retrigger restarts only the
    // two transient envelopes, so the differences from the single hit hold the
    // transient paths alone, each scaled by (exp(t0 / tau) - 1). The ratio of
    // the two differences then gives tau, whatever the oscillator signal and
    // whatever the body's decay setting.
    const int t1 = 441, t2 = 4410, end = 7400; // all transients stay above the amplifier knee until end
    for (int decayRaw : {0, 70, 127}) {
        SCOPED_TRACE("cy_decay " + std::to_string(decayRaw));
        std::array<Taps, 3> outs;
        const std::array<int, 3> retrigger = {-1, t1, t2};
        for (size_t k = 0; k < outs.size(); ++k) {
            auto engine = freshEngine();
            test::set(*engine, "cy_decay", decayRaw);
            hit(*engine, CY);
            int done = 0;
            if (retrigger[k] > 0) {
                outs[k] = renderTaps(*engine, retrigger[k]);
                hit(*engine, CY);
                done = retrigger[k];
            }
            renderInto(*engine, outs[k], end - done);
        }
        double cross = 0.0, norm = 0.0;
        for (int i = t2 + 1; i < end; ++i) {
            const double base = outs[0][CY][static_cast<size_t>(i)];
            const double d1 = outs[1][CY][static_cast<size_t>(i)] - base;
            const double d2 = outs[2][CY][static_cast<size_t>(i)] - base;
            cross += d1 * d2;
            norm += d1 * d1;
        }
        ASSERT_GT(norm, 0.0);
        const double ratio = cross / norm;
        auto model = [&](double tau) { return std::expm1(t2 / (tau * kRate)) / std::expm1(t1 / (tau * kRate)); };
        double lo = 0.05, hi = 2.0; // model falls as tau grows
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (lo + hi);
            (model(mid) > ratio ? lo : hi) = mid;
        }
        const double tau = 0.5 * (lo + hi);
        EXPECT_GT(tau, 0.2085);
        EXPECT_LT(tau, 0.2215);
    }
}

TEST(MetallicVoices, CymbalDecaySetsTheBodyLength) {
    // Identical until the body finishes rising; afterwards a longer decay keeps
    // more level.
    auto shortBody = freshEngine();
    auto longBody = freshEngine();
    test::set(*shortBody, "cy_decay", 0);
    test::set(*longBody, "cy_decay", 127);
    hit(*shortBody, CY);
    hit(*longBody, CY);
    const int rise = samples(0.3), n = samples(0.6);
    const Taps a = renderTaps(*shortBody, n);
    const Taps b = renderTaps(*longBody, n);
    EXPECT_TRUE(std::equal(a[CY].begin(), a[CY].begin() + rise, b[CY].begin()));
    EXPECT_LT(rms(a[CY], n - samples(0.05), n), 0.5 * rms(b[CY], n - samples(0.05), n));
}

// ---------------------------------------------------------------------------
// Determinism

TEST(MetallicVoices, OutputIsDeterministicAndIndependentOfBlockSize) {
    // A little pattern with tuning changes, idle gaps and a choke.
    struct Event {
        int at;
        int voice;
        int tune;
    };
    const Event events[] = {{0, CB, 30},     {3000, CH, 64},   {9000, OH, 100}, {12000, CH, 10},
                            {30000, CY, 90}, {30500, CB, 120}, {90000, OH, 64}, {90001, CH, 64}};
    const int n = 120000;
    auto play = [&](int block) {
        auto engine = freshEngine();
        test::Stereo out{std::vector<float>(n), std::vector<float>(n)};
        int pos = 0;
        for (const Event* e = std::begin(events); pos < n;) {
            while (e != std::end(events) && e->at == pos) {
                setVoice(*engine, e->voice, "tune", e->tune);
                hit(*engine, e->voice);
                ++e;
            }
            const int next = e != std::end(events) ? e->at : n;
            const int count = std::min(block, next - pos);
            engine->render(out.left.data() + pos, out.right.data() + pos, count);
            pos += count;
        }
        return out;
    };
    const auto reference = play(256);
    EXPECT_GT(peak(reference.left), 0.01);
    for (int block : {256, 1, 64, 1000}) {
        const auto other = play(block);
        EXPECT_EQ(other.left, reference.left) << block;
        EXPECT_EQ(other.right, reference.right) << block;
    }
}

} // namespace
} // namespace korvo
