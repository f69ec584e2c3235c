#pragma once

#include "HighPass.h"

#include <array>

namespace korvo {

// Settings the delay takes from the engine's parameters and tempo.
struct DelaySettings {
    float feedback = 0.0f;
    float tone = 0.0f;
    float hpfFreq = 30.0f;
    float level = 0.0f;
    bool pingPong = false;
    int timeIndex = 7;
    float tempo = 120.0f;
};

// Tempo-synced delay with a low-passed feedback path and an optional
// ping-pong second line. The length glides towards a new note value instead
// of jumping; the lines are quantised to 1/2048 so the feedback ends in exact
// zeros, and the normal mode sleeps once it is silent.
struct TempoDelay {
    static constexpr int kLineLength = 88200; // 2 s at 44.1 kHz
    static constexpr int kNumNoteValues = 16;
    // Note values in quarter-note beats, by time index.
    static constexpr std::array<float, kNumNoteValues> kBeats = {
        0.125f, 1.0f / 6.0f, 0.25f, 1.0f / 3.0f, 0.375f, 0.5f,         2.0f / 3.0f, 0.75f,
        1.0f,   4.0f / 3.0f, 1.5f,  2.0f,        3.0f,   1.0f / 24.0f, 0.0625f,     1.0f / 12.0f};

    float rate = 44100.0f;
    float feedback = 0.0f;
    float tone = 0.0f;
    float hpfFreq = -1.0f; // the frequency the high-pass was designed for
    float level = 0.0f;
    float timeMs = 0.0f; // target time
    int timeIndex = -1;  // note value and tempo timeMs was computed for
    float timeTempo = 120.0f;
    HighPass highPass;

    std::array<float, kLineLength> lineL{};
    std::array<float, kLineLength> lineR{};
    int writeIndex = 0;
    float delaySamples = 0.0f; // glides towards rate * timeMs / 1000
    bool glideStarted = false; // false until the first refresh after prepare sets the length
    float fbLpL = 0.0f;
    float fbLpR = 0.0f;

    bool pingPong = false;
    bool sleeping = true;
    int silentCount = 0;

    // Clears both lines and every memory and puts the delay to sleep.
    void prepare(double sampleRate);
    // Takes new settings; the first call after prepare also sets the length
    // without a glide.
    void refresh(const DelaySettings& settings);
    // Normal mode: one sample for both sides.
    float process(float x);

    // Whether n samples of silent input would leave the delay asleep, giving
    // exact zeros; skipSilence then takes those n steps at once.
    bool canSkipSilence() const { return !pingPong && sleeping && highPass.w1 == 0.0 && highPass.w2 == 0.0; }
    void skipSilence(int n);
    // Ping-pong mode: echoes alternate between the left and right line.
    void processPingPong(float x, float& left, float& right);
    // process and processPingPong for n samples.
    void processBlock(const float* in, float* out, int n);
    void processPingPongBlock(const float* in, float* left, float* right, int n);

    // Delay time in ms for a note value and tempo (120 for tempos of 20 or less),
    // limited to what the line holds at the given rate.
    static float noteTimeMs(int index, float bpm, float sampleRate);

  private:
    float next(float x);
    void nextPingPong(float x, float& left, float& right);
    int renderAwake(const float* in, float* out, int i, int n);
    // Input high-pass and glide, shared by both modes.
    float frontEnd(float x);
    struct ReadPosition {
        int i, j;
        float frac;
    };
    ReadPosition readPosition() const;
    static float read(const std::array<float, kLineLength>& line, const ReadPosition& p) {
        const float a = line[static_cast<size_t>(p.i)];
        return a + (line[static_cast<size_t>(p.j)] - a) * p.frac;
    }
    void advanceWrite() {
        if (++writeIndex >= kLineLength)
            writeIndex = 0;
    }
};

} // namespace korvo
