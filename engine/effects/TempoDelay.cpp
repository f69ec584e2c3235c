/*
 * Runs a feedback delay on a mono input, with one line in normal mode and two in ping-pong mode.
 * prepare comes first, then refresh to load the settings, then the sample or block calls. In
 * normal mode a sample is high-passed, the length glides, the line is read at that distance, and
 * the low-passed echo plus the input is written back at writeIndex. Both modes share the
 * high-pass, glide, left line and write position. renderAwake repeats the arithmetic of next, so
 * the two must change together.
 */
#include "TempoDelay.h"

#include "Quantise.h"

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

// The sleep test compares the low-pass state with exact zero, which a state decaying by a constant
// factor would take far longer to reach.
inline float flushTiny(float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }

} // namespace

float TempoDelay::noteTimeMs(int index, float bpm, float sampleRate) {
    const float beats = kBeats[static_cast<size_t>(std::clamp(index, 0, kNumNoteValues - 1))];
    const float tempo = bpm > 20.0f ? bpm : 120.0f;
    // The limit works out at 87944 samples whatever the rate, 256 short of the line, so the read
    // position cannot lap the write position. At 44100 Hz it is about 1994 ms, and three beats at
    // 60 bpm, 3000 ms, are cut to that.
    return std::min(beats * 60000.0f / tempo, 8.7944e7f / sampleRate);
}

void TempoDelay::prepare(double sampleRate) {
    rate = static_cast<float>(sampleRate);
    feedback = tone = level = 0.0f;
    // The -1 here and in timeIndex differs from any ordinary setting, so the first refresh designs
    // the high-pass and computes the time for the new rate.
    hpfFreq = -1.0f;
    highPass = HighPass{};
    timeIndex = -1;
    timeTempo = 120.0f;
    timeMs = noteTimeMs(7, timeTempo, rate);
    lineL.fill(0.0f);
    lineR.fill(0.0f);
    writeIndex = 0;
    delaySamples = rate * timeMs / 1000.0f;
    glideStarted = false;
    fbLpL = fbLpR = 0.0f;
    pingPong = false;
    sleeping = true;
    silentCount = 0;
}

void TempoDelay::refresh(const DelaySettings& s) {
    feedback = s.feedback;
    tone = s.tone;
    level = s.level;
    if (s.hpfFreq != hpfFreq) {
        highPass.design(s.hpfFreq, rate);
        hpfFreq = s.hpfFreq;
    }
    // A newly switched-on right line starts empty so no stale echoes appear.
    if (s.pingPong && !pingPong) {
        lineR.fill(0.0f);
        fbLpR = 0.0f;
    }
    pingPong = s.pingPong;
    if (s.timeIndex != timeIndex || s.tempo != timeTempo) {
        timeIndex = s.timeIndex;
        timeTempo = s.tempo;
        timeMs = noteTimeMs(timeIndex, timeTempo, rate);
    }
    if (!glideStarted) {
        delaySamples = rate * timeMs / 1000.0f;
        glideStarted = true;
    }
}

[[gnu::always_inline]] inline float TempoDelay::frontEnd(float x) {
    const float h = highPass.process(x);
    const float target = rate * timeMs * 0.001f;
    // Each sample covers 0.08 % of the remaining distance, a time constant of about 1250 samples:
    // going from 10000 to 20000, the first step is 8.
    delaySamples = delaySamples + (target - delaySamples) * 0.0008f;
    return h;
}

[[gnu::always_inline]] inline TempoDelay::ReadPosition TempoDelay::readPosition() const {
    float p = static_cast<float>(writeIndex) - delaySamples;
    while (p < 0.0f)
        p += static_cast<float>(kLineLength);
    const float whole = std::trunc(p);
    int i = static_cast<int>(whole);
    // Adding the line length to a tiny negative p, such as -0.001, rounds to exactly 88200, as
    // floats there are 1/128 apart. Without this wrap the read would run past the end.
    if (i >= kLineLength)
        i -= kLineLength;
    const int j = i == kLineLength - 1 ? 0 : i + 1;
    return {i, j, p - whole};
}

// The same steps as n asleep calls of process: the glide goes on sample by
// sample until it stops moving, and the write position moves on.
void TempoDelay::skipSilence(int n) {
    const float target = rate * timeMs * 0.001f;
    for (int step = 0; step < n; ++step) {
        const float next = delaySamples + (target - delaySamples) * 0.0008f;
        // A step that leaves the value unchanged would repeat for good, so the remaining ones can
        // be dropped.
        if (next == delaySamples)
            break;
        delaySamples = next;
    }
    writeIndex = static_cast<int>((static_cast<long long>(writeIndex) + n) % kLineLength);
}

[[gnu::always_inline]] inline float TempoDelay::next(float x) {
    const float h = frontEnd(x);
    if (sleeping) {
        if (h == 0.0f) {
            advanceWrite();
            return 0.0f;
        }
        sleeping = false;
        silentCount = 0;
    }

    const float t = 0.06f + 0.6f * tone;
    const float y = read(lineL, readPosition());
    fbLpL = flushTiny(fbLpL + (feedback * y - fbLpL) * t);
    const float written = quantise(fbLpL + h);
    lineL[static_cast<size_t>(writeIndex)] = written;
    advanceWrite();

    // Asleep once the whole line has been written with zeros.
    if (h == 0.0f && written == 0.0f && fbLpL == 0.0f) {
        // silentCount holds the quiet samples before this one, so sleep comes on the 88200th in a
        // row, when every slot has been rewritten with zero.
        if (silentCount >= kLineLength - 1)
            sleeping = true;
        ++silentCount;
    } else {
        silentCount = 0;
    }
    return y * level;
}

// The input enters the left line only, and each line's low-passed echo is written into the other,
// so a single click is heard on the left after one delay and on the right after two.
[[gnu::always_inline]] inline void TempoDelay::nextPingPong(float x, float& left, float& right) {
    const float h = frontEnd(x);
    // Staying awake with a zero count means that normal mode, once switched back on, must see a
    // full line of silence before it sleeps.
    sleeping = false;
    silentCount = 0;

    const float t = 0.06f + 0.6f * tone;
    const ReadPosition p = readPosition();
    const float yL = read(lineL, p);
    const float yR = read(lineR, p);
    fbLpL = flushTiny(fbLpL + (feedback * yL - fbLpL) * t);
    fbLpR = flushTiny(fbLpR + (feedback * yR - fbLpR) * t);
    lineL[static_cast<size_t>(writeIndex)] = quantise(h + fbLpR);
    lineR[static_cast<size_t>(writeIndex)] = quantise(fbLpL);
    advanceWrite();
    left = yL * level;
    right = yR * level;
}

float TempoDelay::process(float x) { return next(x); }

void TempoDelay::processPingPong(float x, float& left, float& right) { nextPingPong(x, left, right); }

void TempoDelay::processBlock(const float* in, float* out, int n) {
    int i = 0;
    while (i < n) {
        if (sleeping) {
            out[i] = next(in[i]);
            ++i;
        } else {
            i = renderAwake(in, out, i, n);
        }
    }
}

// The awake steps of next() from sample i on, with the state held in locals,
// until the block ends or the delay falls asleep; returns the sample after
// the last one taken.
int TempoDelay::renderAwake(const float* in, float* out, int i, int n) {
    HighPass hp = highPass;
    // Only prepare and refresh change rate and timeMs, so one target serves the whole block.
    const float target = rate * timeMs * 0.001f;
    const float t = 0.06f + 0.6f * tone;
    const float fb = feedback;
    const float outputLevel = level;
    float glide = delaySamples;
    int write = writeIndex;
    float lowPassed = fbLpL;
    int quietRun = silentCount;
    float* line = lineL.data();
    bool asleep = false;

    while (i < n && !asleep) {
        const float h = hp.process(in[i]);
        glide = glide + (target - glide) * 0.0008f;

        float p = static_cast<float>(write) - glide;
        while (p < 0.0f)
            p += static_cast<float>(kLineLength);
        const float whole = std::trunc(p);
        int at = static_cast<int>(whole);
        if (at >= kLineLength)
            at -= kLineLength;
        const int after = at == kLineLength - 1 ? 0 : at + 1;
        const float a = line[at];
        const float y = a + (line[after] - a) * (p - whole);

        lowPassed = flushTiny(lowPassed + (fb * y - lowPassed) * t);
        const float written = quantise(lowPassed + h);
        line[write] = written;
        if (++write >= kLineLength)
            write = 0;

        // Asleep once the whole line has been written with zeros.
        if (h == 0.0f && written == 0.0f && lowPassed == 0.0f) {
            if (quietRun >= kLineLength - 1)
                asleep = true;
            ++quietRun;
        } else {
            quietRun = 0;
        }
        out[i] = y * outputLevel;
        ++i;
    }

    highPass = hp;
    delaySamples = glide;
    writeIndex = write;
    fbLpL = lowPassed;
    silentCount = quietRun;
    sleeping = asleep;
    return i;
}

void TempoDelay::processPingPongBlock(const float* in, float* left, float* right, int n) {
    for (int i = 0; i < n; ++i)
        nextPingPong(in[i], left[i], right[i]);
}

} // namespace korvo
