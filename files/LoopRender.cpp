#include "LoopRender.h"

#include "BpmText.h"
#include "FileReplace.h"
#include "ProductIdentity.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace halden {

namespace {

// The tempo range the sequencer plays; a loop length computed from any other
// tempo would not match what the clone plays.
constexpr double kSlowestTempo = 30.0;
constexpr double kFastestTempo = 300.0;

// Frames handed to the WAV writer at a time, so that it never copies the
// whole loop at once.
constexpr int kWriteChunk = 65536;

// Passes everything on to a stream that someone else owns.
class PassOnStream : public juce::OutputStream {
  public:
    explicit PassOnStream(juce::OutputStream& target) : target_(target) {}
    void flush() override { target_.flush(); }
    bool setPosition(juce::int64 position) override { return target_.setPosition(position); }
    juce::int64 getPosition() override { return target_.getPosition(); }
    bool write(const void* data, size_t bytes) override { return target_.write(data, bytes); }

  private:
    juce::OutputStream& target_;
};

bool isCancelled(const LoopRenderJob& job) { return job.cancel != nullptr && job.cancel->load() != 0; }

// The loop buffer: every rendered frame is added at its position modulo the
// loop length, the first `latency` frames (the processor's delay) dropped.
class LoopFold {
  public:
    LoopFold(int frames, int latency) : loop_(2, frames), position_(-static_cast<int64_t>(latency)) { loop_.clear(); }

    void add(const juce::AudioBuffer<float>& block) {
        const int count = block.getNumSamples();
        int j = 0;
        if (position_ < 0) {
            const auto skipped = static_cast<int>(std::min<int64_t>(count, -position_));
            j += skipped;
            position_ += skipped;
        }
        const auto frames = static_cast<int64_t>(loop_.getNumSamples());
        while (j < count) {
            const auto at = static_cast<int>(position_ % frames);
            const int run = std::min(count - j, loop_.getNumSamples() - at);
            for (int c = 0; c < 2; ++c)
                loop_.addFrom(c, at, block, c, j, run);
            j += run;
            position_ += run;
        }
    }

    juce::AudioBuffer<float> take() { return std::move(loop_); }

  private:
    juce::AudioBuffer<float> loop_;
    int64_t position_;
};

// Runs the clone one block at a time into the fold.
class CloneRun {
  public:
    CloneRun(juce::AudioProcessor& clone, LoopFold& fold) : clone_(clone), fold_(fold) {}

    // Renders `count` frames (at most one block); returns their peak over both channels.
    float render(int count) {
        juce::AudioBuffer<float> block(scratch_.getArrayOfWritePointers(), 2, count);
        block.clear();
        midi_.clear();
        clone_.processBlock(block, midi_);
        fold_.add(block);
        return block.getMagnitude(0, count);
    }

  private:
    juce::AudioProcessor& clone_;
    LoopFold& fold_;
    juce::AudioBuffer<float> scratch_{2, kLoopBlockSize};
    juce::MidiBuffer midi_;
};

LoopRenderResult renderJob(LoopRenderJob& job) {
    LoopRenderResult result;
    result.sampleRate = job.sampleRate;
    result.tempo = job.tempo;
    result.bars = job.bars;
    result.defaultName = job.defaultName;
    result.target = job.target;
    result.message = kCantRender;

    auto audio = renderLoopAudio(job);
    result.cancelled = isCancelled(job);
    if (!audio || result.cancelled)
        return result;
    result.frames = audio->getNumSamples();

    if (job.target == juce::File()) {
        auto wav = encodeLoopWav(*audio, job.sampleRate);
        audio.reset();
        if (wav.isEmpty())
            return result;
        result.wav = std::move(wav);
        result.message = {};
        return result;
    }
    // Straight into the file: the loop buffer is the only copy of the audio.
    const bool written = replaceFileContent(job.target, [&](juce::OutputStream& out) {
        return !isCancelled(job) && writeLoopWav(*audio, job.sampleRate, out);
    });
    result.cancelled = isCancelled(job);
    if (result.cancelled)
        return result;
    result.message = written ? juce::String() : juce::String(kCantWriteFile);
    return result;
}

} // namespace

int64_t loopFrames(int bars, double tempo, double sampleRate) {
    if (!std::isfinite(tempo) || !std::isfinite(sampleRate) || tempo <= 0.0 || sampleRate <= 0.0)
        return 0;
    const double frames = static_cast<double>(bars) * 4.0 * 60.0 / tempo * sampleRate;
    if (!(frames < 9.0e18))
        return 0;
    return std::llround(frames); // halves away from zero
}

juce::String loopFileName(int bars, double tempo) {
    return juce::String(kProductName) + " loop " + juce::String(bars) + (bars == 1 ? " bar " : " bars ") +
           bpmText(tempo) + " BPM.wav";
}

std::optional<LoopRenderJob> makeLoopRenderJob(EditorHost& host, int bars, int maxBars) {
    LoopRenderJob job;
    job.bars = juce::jlimit(kLoopMinBars, maxBars, bars);
    const double tempo = host.patternSnapshot().tempo;
    job.tempo = std::isfinite(tempo) ? juce::jlimit(kSlowestTempo, kFastestTempo, tempo) : 120.0;
    const double rate = host.processor().getSampleRate();
    job.sampleRate = rate > 0.0 ? rate : 44100.0;
    job.clone = host.makeRenderClone(job.tempo);
    if (job.clone == nullptr)
        return std::nullopt;
    job.stopSequencer = [&host](juce::AudioProcessor& clone) { host.stopSequencer(clone); };
    job.defaultName = loopFileName(job.bars, job.tempo);
    return job;
}

std::optional<juce::AudioBuffer<float>> renderLoopAudio(LoopRenderJob& job) {
    const double rate = job.sampleRate;
    const int64_t frames = loopFrames(job.bars, job.tempo, rate);
    if (job.clone == nullptr || frames < 1 || static_cast<double>(frames) > kLoopLongestSeconds * rate ||
        frames > std::numeric_limits<int>::max())
        return std::nullopt;

    auto& clone = *job.clone;
    clone.setPlayConfigDetails(0, 2, rate, kLoopBlockSize);
    clone.prepareToPlay(rate, kLoopBlockSize);
    const int latency = std::max(0, clone.getLatencySamples());

    LoopFold fold(static_cast<int>(frames), latency);
    CloneRun run(clone, fold);
    auto stopEarly = [&clone] {
        clone.releaseResources();
        return std::nullopt;
    };

    // The loop itself with the sequencer running. The sequencer stops once it
    // has played exactly the loop's length: with a latency, the frames still
    // to come belong to the loop, but a step due at the loop end would be the
    // next round's first step, and folding it in would double the downbeat.
    const int64_t mainFrames = frames + latency;
    int64_t done = 0;
    auto renderMain = [&](int64_t until) {
        while (done < until) {
            const auto count = static_cast<int>(std::min<int64_t>(kLoopBlockSize, until - done));
            run.render(count);
            done += count;
            if (job.progress)
                job.progress(static_cast<double>(done) / static_cast<double>(mainFrames));
            if (isCancelled(job))
                return false;
        }
        return true;
    };
    if (!renderMain(frames))
        return stopEarly();
    if (job.stopSequencer)
        job.stopSequencer(clone);
    if (!renderMain(mainFrames))
        return stopEarly();

    // The tails, until half a second of silence or thirty seconds, folded
    // onto the start of the loop.
    const double quietNeeded = kLoopQuietSeconds * rate;
    const double longestTail = kLoopLongestTailSeconds * rate;
    int64_t tail = 0;
    int64_t quiet = 0;
    for (;;) {
        const float peak = run.render(kLoopBlockSize);
        tail += kLoopBlockSize;
        quiet = peak < kLoopSilentPeak ? quiet + kLoopBlockSize : 0;
        if (isCancelled(job))
            return stopEarly();
        if (static_cast<double>(quiet) >= quietNeeded || static_cast<double>(tail) >= longestTail)
            break;
    }
    clone.releaseResources();
    return fold.take();
}

juce::MemoryBlock encodeLoopWav(const juce::AudioBuffer<float>& loop, double sampleRate) {
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream stream(bytes, false);
        if (!writeLoopWav(loop, sampleRate, stream))
            return {};
    } // the stream trims the block to what was written
    return bytes;
}

bool writeLoopWav(const juce::AudioBuffer<float>& loop, double sampleRate, juce::OutputStream& out) {
    if (loop.getNumChannels() != 2 || loop.getNumSamples() < 1)
        return false;
    juce::WavAudioFormat format;
    // 32 bits per sample in WAV are IEEE floating point. The writer owns the
    // stream it is given, so it gets one that only passes the bytes on.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(new PassOnStream(out), sampleRate, 2, 32, juce::StringPairArray(), 0));
    if (writer == nullptr)
        return false;
    for (int start = 0; start < loop.getNumSamples(); start += kWriteChunk)
        if (!writer->writeFromAudioSampleBuffer(loop, start, std::min(kWriteChunk, loop.getNumSamples() - start)))
            return false;
    // The writer completes the header as it is deleted.
    if (!writer->flush())
        return false;
    writer.reset();
    return true;
}

juce::MemoryBlock renderLoop(LoopRenderJob& job) {
    const auto audio = renderLoopAudio(job);
    if (!audio || isCancelled(job))
        return {};
    return encodeLoopWav(*audio, job.sampleRate);
}

class LoopRenderer::RenderThread : public juce::Thread {
  public:
    RenderThread(LoopRenderJob job, std::shared_ptr<std::atomic<bool>> alive, Delivery delivery)
        : juce::Thread("Korvo loop render"), job_(std::make_shared<LoopRenderJob>(std::move(job))),
          alive_(std::move(alive)), delivery_(std::move(delivery)) {}

    ~RenderThread() override { waitForThreadToExit(-1); }

    void run() override {
        auto result = std::make_shared<LoopRenderResult>(renderJob(*job_));
        // The clone was made on the message thread and its parameter state
        // runs timers there: it is released there too, delivered or not.
        juce::MessageManager::callAsync(
            [job = std::move(job_), result, alive = std::move(alive_), delivery = std::move(delivery_)]() mutable {
                job.reset();
                if (alive != nullptr && alive->load() && delivery)
                    delivery(std::move(*result));
            });
    }

  private:
    std::shared_ptr<LoopRenderJob> job_;
    std::shared_ptr<std::atomic<bool>> alive_;
    Delivery delivery_;
};

LoopRenderer::LoopRenderer() = default;

LoopRenderer::~LoopRenderer() { waitForEnd(); }

void LoopRenderer::start(LoopRenderJob job, std::shared_ptr<std::atomic<bool>> alive, Delivery delivery) {
    waitForEnd();
    thread_ = std::make_unique<RenderThread>(std::move(job), std::move(alive), std::move(delivery));
    thread_->startThread();
}

bool LoopRenderer::isRendering() const { return thread_ != nullptr && thread_->isThreadRunning(); }

void LoopRenderer::waitForEnd() {
    if (thread_ != nullptr) {
        thread_->waitForThreadToExit(-1);
        thread_.reset();
    }
}

} // namespace halden
