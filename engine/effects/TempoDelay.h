#pragma once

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

// Tempo-synced delay with an optional ping-pong second line.
struct TempoDelay {
    bool pingPong = false;

    void prepare(double sampleRate);
    void refresh(const DelaySettings& settings);
    float process(float x);
    void processPingPong(float x, float& left, float& right);
};

} // namespace korvo
