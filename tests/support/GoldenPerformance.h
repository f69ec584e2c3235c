#pragma once

#include "DrumEngine.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace korvo::test::golden {

inline void set(DrumEngine& engine, const std::string& key, int value) {
    engine.setParameter(key, std::to_string(value));
}

// A fixed busy performance whose output must not change by a single bit when
// the engine is restructured. Every voice sounds, at several velocities and
// accents, through drive of every type, sends into reverb and delay (plain and
// ping-pong), the compressor, the master distortion, hi-hat chokes, mutes,
// fast retriggers, tuning and decay changes while sounding, and two voices on
// their own outputs. Blocks come in uneven sizes so that per-call work meets
// per-sample work at many different places.
//
// The hashes of GoldenRenderTest pin its output. A change that moves it must
// keep every render within the bound of the stored references
// (tests/tools/ReferenceSoundTest.cpp, which renders this performance too);
// then record the new values printed by the failing test.

inline constexpr int kRate = 44100;
inline constexpr int kLength = kRate * 18 / 5; // 3.6 s
inline constexpr std::array<int, 9> kBlockSizes = {256, 64, 1, 100, 333, 128, 17, 512, 7};
inline constexpr int kOwnVoiceA = MT;
inline constexpr int kOwnVoiceB = OH;

struct Event {
    int at; // sample
    enum Kind { Trigger, Param, Mute } kind;
    int voice = 0;
    int velocity = 0;
    float accent = 1.0f;
    std::string key = {};
    int value = 0;
};

inline Event hit(double seconds, int voice, int velocity, float accent = 1.0f) {
    return {static_cast<int>(seconds * kRate), Event::Trigger, voice, velocity, accent};
}

inline Event param(double seconds, std::string key, int value) {
    return {static_cast<int>(seconds * kRate), Event::Param, 0, 0, 1.0f, std::move(key), value};
}

inline Event mute(double seconds, int mask) {
    return {static_cast<int>(seconds * kRate), Event::Mute, 0, 0, 1.0f, {}, mask};
}

inline std::vector<Event> performance() {
    std::vector<Event> e;
    // Everything sounds at once, at spread velocities.
    const std::array<int, 4> velocities = {127, 96, 60, 20};
    for (int v = 0; v < kNumVoices; ++v)
        e.push_back(hit(0.0, v, velocities[static_cast<size_t>(v % 4)], v % 3 == 0 ? 1.25f : 1.0f));
    // Fast retriggers while still sounding.
    for (int v = 0; v < kNumVoices; ++v)
        e.push_back(hit(0.004 + 0.003 * v, v, 127 - 5 * v));
    // A hi-hat pattern with chokes both ways (hh_choke 2).
    for (int i = 0; i < 12; ++i)
        e.push_back(hit(0.1 + 0.09 * i, i % 3 == 2 ? OH : CH, 40 + 7 * i, i % 4 == 0 ? 1.3f : 1.0f));
    // Mutes fading voices out, then released and retriggered.
    e.push_back(mute(0.35, (1 << SD) | (1 << CY) | (1 << LC)));
    e.push_back(hit(0.40, SD, 110)); // ignored while muted
    e.push_back(mute(0.55, 0));
    e.push_back(hit(0.56, SD, 100));
    e.push_back(hit(0.57, CY, 127));
    // A roll on the toms and congas, retuned as it plays.
    for (int i = 0; i < 10; ++i) {
        e.push_back(hit(0.6 + 0.05 * i, LT + i % 6, 50 + 8 * i));
        e.push_back(
            param(0.61 + 0.05 * i, std::string(kVoiceIds[static_cast<size_t>(LT + i % 6)]) + "_tune", 10 + 11 * i));
    }
    // Second phase: master distortion, plain delay, new drive types and tunings.
    e.push_back(param(1.2, "master_dist", 3));
    e.push_back(param(1.2, "master_drive", 45));
    e.push_back(param(1.2, "dly_pp", 0));
    for (int v = 0; v < kNumVoices; ++v) {
        const std::string prefix(kVoiceIds[static_cast<size_t>(v)]);
        e.push_back(param(1.2, prefix + "_dist_type", (v + 3) % 7));
        e.push_back(param(1.2, prefix + "_tune", 30 + 6 * v));
    }
    for (int v = 0; v < kNumVoices; ++v)
        e.push_back(hit(1.21 + 0.011 * v, v, velocities[static_cast<size_t>((v + 1) % 4)]));
    e.push_back(param(1.5, "hh_choke", 1));
    for (int i = 0; i < 8; ++i)
        e.push_back(hit(1.5 + 0.07 * i, i % 2 == 0 ? OH : CH, 127 - 9 * i));
    e.push_back(hit(1.8, CB, 127, 1.3f));
    e.push_back(hit(1.8, CP, 127));
    e.push_back(hit(1.9, RS, 80));
    e.push_back(param(1.95, "cb_tune", 127));
    e.push_back(hit(1.96, CB, 90));
    // Third phase: another master type, the compressor harder, sends changed.
    e.push_back(param(2.4, "master_dist", 6));
    e.push_back(param(2.4, "master_drive", 90));
    e.push_back(param(2.4, "comp", 127));
    e.push_back(param(2.4, "dly_pp", 1));
    e.push_back(param(2.4, "dly_time", 3));
    e.push_back(param(2.4, "rev_decay", 120));
    for (int v = 0; v < kNumVoices; v += 2)
        e.push_back(param(2.4, std::string(kVoiceIds[static_cast<size_t>(v)]) + "_rev", 127 - 4 * v));
    for (int v = 0; v < kNumVoices; ++v)
        e.push_back(hit(2.41 + 0.02 * v, v, velocities[static_cast<size_t>((v + 2) % 4)], 1.1f));
    e.push_back(mute(2.9, 0xffff));
    e.push_back(mute(3.0, 0));
    for (int v = kNumVoices - 1; v >= 0; --v)
        e.push_back(hit(3.05 + 0.004 * (kNumVoices - v), v, 127));
    std::stable_sort(e.begin(), e.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    return e;
}

// Settings in force from the start.
inline void setUp(DrumEngine& engine) {
    for (int v = 0; v < kNumVoices; ++v) {
        const std::string prefix(kVoiceIds[static_cast<size_t>(v)]);
        set(engine, prefix + "_decay", 40 + 5 * v);
        set(engine, prefix + "_pan", (v * 37) % 128);
        set(engine, prefix + "_level", 70 + 3 * v);
        set(engine, prefix + "_rev", (v * 29) % 90);
        set(engine, prefix + "_dly", (v * 41) % 80);
        if (v % 2 == 0) {
            set(engine, prefix + "_drive", 20 + 6 * v);
            set(engine, prefix + "_dist_type", v % 7);
        }
    }
    set(engine, "bd_attack", 90);
    set(engine, "bd_tone", 70);
    set(engine, "sd_snappy", 110);
    set(engine, "ma_attack", 60);
    set(engine, "vel_depth", 100);
    set(engine, "comp", 70);
    set(engine, "hh_choke", 2);
    set(engine, "dly_pp", 1);
    set(engine, "dly_fdbk", 90);
    engine.setParameter("dly_bpm", "132");
}

struct Render {
    std::vector<float> left, right, ownA, ownB;
};

inline Render renderPerformance() {
    auto engine = DrumEngine::create(44100.0f);
    setUp(*engine);
    const auto events = performance();
    std::vector<float> left(kLength), right(kLength), ownA(kLength), ownB(kLength);
    std::array<float*, kNumVoices> outputs{};

    size_t next = 0;
    size_t blockIndex = 0;
    int pos = 0;
    while (pos < kLength) {
        while (next < events.size() && events[next].at <= pos) {
            const Event& ev = events[next++];
            switch (ev.kind) {
            case Event::Trigger: engine->trigger(static_cast<unsigned>(ev.voice), ev.velocity, ev.accent); break;
            case Event::Param: set(*engine, ev.key, ev.value); break;
            case Event::Mute: engine->setMuteMask(static_cast<uint16_t>(ev.value)); break;
            }
        }
        int n = std::min(kBlockSizes[blockIndex++ % kBlockSizes.size()], kLength - pos);
        if (next < events.size())
            n = std::min(n, events[next].at - pos);
        const auto at = static_cast<size_t>(pos);
        outputs[kOwnVoiceA] = ownA.data() + at;
        outputs[kOwnVoiceB] = ownB.data() + at;
        engine->renderMulti(left.data() + at, right.data() + at, outputs.data(), n);
        pos += n;
    }

    return {std::move(left), std::move(right), std::move(ownA), std::move(ownB)};
}

} // namespace korvo::test::golden
