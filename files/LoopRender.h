#pragma once

#include "EditorHost.h"
#include "VoiceRelay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace halden {

// The offline render of the pattern into a seamlessly looping WAV file of
// whole bars. A private clone of the processor renders on its own thread, so
// the live processor keeps playing; the tails that ring past the loop end are
// folded back onto its beginning.

inline constexpr int kLoopMinBars = 1;
inline constexpr int kLoopMaxBars = 16;
// The command-line render takes longer loops.
inline constexpr int kLoopMaxToolBars = 64;
inline constexpr int kLoopBlockSize = 512;
inline constexpr double kLoopLongestSeconds = 600.0;
inline constexpr double kLoopLongestTailSeconds = 30.0;
// The tail ends after this much audio below kLoopSilentPeak.
inline constexpr double kLoopQuietSeconds = 0.5;
inline constexpr float kLoopSilentPeak = 0.000001f;

// How many threads a render uses, as asked, or automatically two where the
// machine has a core to spare beside them for the live processor's audio
// (more than two cores). Either way the loop is the same to the bit.
enum class LoopThreads { Automatic, One, Two };

inline constexpr char kCantRender[] = "Can't render";
inline constexpr char kCantWriteFile[] = "Can't write the file";
inline constexpr char kLoopDialogTitle[] = "Export loop";
inline constexpr char kLoopFilter[] = "*.wav";

// Frames of a loop of whole bars of four quarter notes at the tempo and
// sample rate, rounded to the nearest integer (halves away from zero); 0 when
// the tempo or rate is not a positive finite number.
int64_t loopFrames(int bars, double tempo, double sampleRate);

// The default file name: "Korvo loop 1 bar 120 BPM.wav", "Korvo loop 4 bars 97.5 BPM.wav".
juce::String loopFileName(int bars, double tempo);

// Everything one render needs, made on the message thread and then owned by
// the render thread.
struct LoopRenderJob {
    // Made by EditorHost::makeRenderClone: the live state, sequencer started.
    std::unique_ptr<juce::AudioProcessor> clone;
    // EditorHost::stopSequencer for the clone.
    std::function<void(juce::AudioProcessor&)> stopSequencer;
    // Optional: a second clone that renders some of the voices for the first
    // on a thread of its own, a few blocks ahead, while renderLoopAudio runs,
    // and EditorHost::shareRenderVoices that links the two for it. Until then
    // the clone renders alone.
    std::unique_ptr<juce::AudioProcessor> helper;
    std::function<bool(juce::AudioProcessor&, juce::AudioProcessor&, std::shared_ptr<korvo::VoiceRelay>)> shareVoices;
    double sampleRate = 44100.0;
    double tempo = 120.0;
    int bars = 1;
    juce::String defaultName;
    // When set, the render thread writes the WAV file there itself (through a
    // temporary file moved over it) instead of handing the bytes back.
    juce::File target;
    // Or, when set, the WAV goes to the process's standard output.
    bool standardOutput = false;
    // The owner sets it to a non-zero value to stop the render after its
    // current block; a cancelled render produces no audio and writes nothing.
    std::shared_ptr<std::atomic<int>> cancel;
    // Optional, called on the render thread after each block while the loop
    // itself renders, with the part done so far (0..1).
    std::function<void(double)> progress;
    // Writes a loop file of two channels into a stream; writeLoopWav when
    // not set.
    std::function<bool(const juce::AudioBuffer<float>&, double, juce::OutputStream&)> write;
    // When set, the parts of the mix render beside it and are written as
    // stems into this folder (made when missing), one file for each name of
    // loopStemNames(stemVoices) with stemExtension: all of them, or none is
    // left behind. EditorHost::renderMixParts for the clone comes with the job.
    juce::File stemFolder;
    uint16_t stemVoices = 0;
    juce::String stemExtension = ".wav";
    std::function<bool(juce::AudioProcessor&)> renderParts;
};

// What a render hands back on the message thread.
struct LoopRenderResult {
    // The whole WAV file when rendering into memory; empty on failure,
    // cancellation, or when the job had a target.
    juce::MemoryBlock wav;
    // Empty on success, else kCantRender or (with a target) kCantWriteFile.
    juce::String message;
    bool cancelled = false;
    int64_t frames = 0; // of the loop, when there is audio
    double sampleRate = 44100.0;
    double tempo = 120.0;
    int bars = 1;
    juce::String defaultName;
    juce::File target;
    // The stems written, when the job had a stem folder and succeeded.
    juce::Array<juce::File> stems;
    // The file that could not be written, when one could not.
    juce::File failedFile;
};

// Message thread: bars limited to 1..maxBars; the tempo of the pattern snapshot
// (the host's when it gave one) kept inside the sequencer's 30..300 BPM; the
// processor's sample rate, or 44,100 Hz when it has none; a clone at that
// tempo, with a helper clone for two threads, and the default name. Nothing
// when no clone could be made.
std::optional<LoopRenderJob> makeLoopRenderJob(EditorHost& host, int bars, int maxBars = kLoopMaxBars,
                                               LoopThreads threads = LoopThreads::Automatic);

// The base names of a stem render's files, one for each stereo pair of its
// loop buffer in order: "mix", each voice of the mask as "01 Bass drum" ...
// "16 Cymbal", then "reverb" and "delay".
juce::StringArray loopStemNames(uint16_t voices);

// Render thread: the loop buffer, two channels of loopFrames() samples, with
// every tail folded in; nothing when the loop is shorter than one frame or
// longer than ten minutes, or when the render was cancelled. With a stem
// folder the buffer holds a pair of channels for each of loopStemNames(),
// the mix first.
std::optional<juce::AudioBuffer<float>> renderLoopAudio(LoopRenderJob& job);

// The WAV file of a loop buffer: RIFF, two channels of 32-bit IEEE float
// samples at the rate, exactly the buffer's frames. Empty when the writer
// cannot be made or the write fails.
juce::MemoryBlock encodeLoopWav(const juce::AudioBuffer<float>& loop, double sampleRate);
// The same file written straight into a stream, a chunk at a time, so that
// no second copy of the loop is held. False when the write fails.
bool writeLoopWav(const juce::AudioBuffer<float>& loop, double sampleRate, juce::OutputStream& out);

// renderLoopAudio, then encodeLoopWav; empty when there is no audio.
juce::MemoryBlock renderLoop(LoopRenderJob& job);

// Runs loop renders on a thread of their own, one at a time, and reports
// each back on the message thread.
class LoopRenderer {
  public:
    using Delivery = std::function<void(LoopRenderResult)>;

    LoopRenderer();
    // Waits for a running render; set its cancel flag first to end it soon.
    ~LoopRenderer();

    // Waits for any earlier render to end, then renders the job on a new
    // thread. When it has ended, a message to the message thread releases the
    // job with its clone there and, only if alive still holds true, calls
    // delivery with the result.
    void start(LoopRenderJob job, std::shared_ptr<std::atomic<bool>> alive, Delivery delivery);

    bool isRendering() const;
    void waitForEnd();

  private:
    class RenderThread;
    std::unique_ptr<RenderThread> thread_;

    JUCE_DECLARE_NON_COPYABLE(LoopRenderer)
};

} // namespace halden
