#include "LoopRender.h"

#include "BpmText.h"
#include "DescriptorOutputStream.h"
#include "FileReplace.h"
#include "MixParts.h"
#include "ProductIdentity.h"
#include "SharedFolderCreation.h"
#include "Voices.h"
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace halden {

namespace {

// The tempo range the sequencer plays; a loop length computed from any other
// tempo would not match what the clone plays.
constexpr double kSlowestTempo = 30.0;
constexpr double kFastestTempo = 300.0;

bool isCancelled(const LoopRenderJob& job) { return job.cancel != nullptr && job.cancel->load() != 0; }

// The loop buffer: every rendered frame is added at its position modulo the
// loop length, the first `latency` frames (the processor's delay) dropped.
// It keeps the block's channels listed in `kept`, in that order. The first
// lap is stored as 0 + x rather than added to a cleared buffer: the same
// values without a pass over the whole buffer first.
class LoopFold {
  public:
    LoopFold(int frames, int latency, std::vector<int> kept)
        : kept_(std::move(kept)), loop_(static_cast<int>(kept_.size()), frames),
          position_(-static_cast<int64_t>(latency)) {
        // The buffer is touched once, a page at a time: large pages take a
        // fraction of the faults.
        const auto start = reinterpret_cast<uintptr_t>(loop_.getWritePointer(0));
        const auto end = reinterpret_cast<uintptr_t>(loop_.getWritePointer(loop_.getNumChannels() - 1) + frames);
        const uintptr_t huge = 2u << 20;
        const uintptr_t first = (start + huge - 1) & ~(huge - 1);
        if (end > first + huge)
            ::madvise(reinterpret_cast<void*>(first), (end - first) & ~(huge - 1), MADV_HUGEPAGE);
    }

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
            const bool firstLap = position_ < frames;
            for (size_t c = 0; c < kept_.size(); ++c) {
                float* into = loop_.getWritePointer(static_cast<int>(c), at);
                const float* from = block.getReadPointer(kept_[c], j);
                if (firstLap)
                    for (int i = 0; i < run; ++i)
                        into[i] = 0.0f + from[i];
                else
                    juce::FloatVectorOperations::add(into, from, run);
            }
            j += run;
            position_ += run;
        }
    }

    juce::AudioBuffer<float> take() {
        const auto frames = static_cast<int64_t>(loop_.getNumSamples());
        if (position_ < frames) {
            const auto from = static_cast<int>(std::max<int64_t>(0, position_));
            loop_.clear(from, loop_.getNumSamples() - from);
        }
        return std::move(loop_);
    }

  private:
    const std::vector<int> kept_;
    juce::AudioBuffer<float> loop_;
    int64_t position_;
};

// The clone's block channels a stem render keeps: the mix, each stem
// voice's pair of parts, and the reverb's and delay's returns.
std::vector<int> stemChannels(uint16_t voices) {
    std::vector<int> kept{0, 1};
    auto pair = [&kept](int part) {
        kept.push_back(2 + part);
        kept.push_back(3 + part);
    };
    for (int v = 0; v < korvo::kNumVoices; ++v)
        if ((voices >> v) & 1u)
            pair(2 * v);
    pair(korvo::kReverbPart);
    pair(korvo::kDelayPart);
    return kept;
}

bool wantsStems(const LoopRenderJob& job) { return job.stemFolder != juce::File(); }

// The voices the helper clone renders: the toms and congas, the maracas, and
// the metallic voices with their oscillator bank. The main clone keeps the
// other voices and every effect, which weigh the same in the busy groove
// (499 and 498 million instructions for its 4 bars).
constexpr uint16_t kHelperVoices = 0xF4FC;

// The block lengths of a render: whole blocks up to the loop's end, the
// sequencer stopped there, then up to the latency's end, then whole blocks.
// The helper clone is driven through exactly the same blocks as the main one.
class BlockPlan {
  public:
    BlockPlan(int64_t frames, int latency) : frames_(frames), mainFrames_(frames + latency) {}

    // The next block's length; stopHere is set when the sequencer stops before it.
    int next(bool& stopHere) {
        stopHere = false;
        if (done_ < frames_)
            return take(frames_);
        if (!stopped_) {
            stopped_ = true;
            stopHere = true;
        }
        if (done_ < mainFrames_)
            return take(mainFrames_);
        done_ += kLoopBlockSize;
        return kLoopBlockSize;
    }

  private:
    int take(int64_t until) {
        const auto count = static_cast<int>(std::min<int64_t>(kLoopBlockSize, until - done_));
        done_ += count;
        return count;
    }

    const int64_t frames_, mainFrames_;
    int64_t done_ = 0;
    bool stopped_ = false;
};

// Drives the helper clone through the main clone's blocks on a thread of its
// own, until the relay is closed.
class HelperRun {
  public:
    HelperRun(LoopRenderJob& job, int64_t frames, int latency) {
        if (job.helper == nullptr || !job.shareVoices)
            return;
        auto relay = std::make_shared<korvo::VoiceRelay>(kHelperVoices);
        if (!job.shareVoices(*job.clone, *job.helper, relay))
            return;
        job_ = &job;
        relay_ = std::move(relay);
        auto* helper = job.helper.get();
        helper->setPlayConfigDetails(0, 2, job.sampleRate, kLoopBlockSize);
        helper->prepareToPlay(job.sampleRate, kLoopBlockSize);
        thread_ = std::thread([helper, stop = job.stopSequencer, relay = relay_, frames, latency] {
            juce::AudioBuffer<float> scratch(2, kLoopBlockSize);
            juce::MidiBuffer midi;
            BlockPlan plan(frames, latency);
            while (!relay->closed()) {
                bool stopHere = false;
                const int count = plan.next(stopHere);
                if (stopHere && stop)
                    stop(*helper);
                juce::AudioBuffer<float> block(scratch.getArrayOfWritePointers(), 2, count);
                block.clear();
                midi.clear();
                helper->processBlock(block, midi);
            }
        });
    }

    ~HelperRun() { finish(); }

    // Closes the relay, waits for the helper and lets the clones render alone
    // again; false when the two did not render the same calls, so that the
    // main clone's output is wrong.
    bool finish() {
        if (relay_ == nullptr)
            return true;
        relay_->close();
        if (thread_.joinable())
            thread_.join();
        job_->helper->releaseResources();
        job_->shareVoices(*job_->clone, *job_->helper, nullptr);
        const bool held = !relay_->broken();
        relay_.reset();
        return held;
    }

  private:
    LoopRenderJob* job_ = nullptr;
    std::shared_ptr<korvo::VoiceRelay> relay_;
    std::thread thread_;
};

// Runs the clone one block at a time into the fold.
class CloneRun {
  public:
    CloneRun(juce::AudioProcessor& clone, LoopFold& fold, int channels)
        : clone_(clone), fold_(fold), scratch_(channels, kLoopBlockSize) {}

    // Renders `count` frames (at most one block); returns the peak of the mix.
    float render(int count) {
        juce::AudioBuffer<float> block(scratch_.getArrayOfWritePointers(), scratch_.getNumChannels(), count);
        block.clear();
        midi_.clear();
        clone_.processBlock(block, midi_);
        fold_.add(block);
        return std::max(block.getMagnitude(0, 0, count), block.getMagnitude(1, 0, count));
    }

  private:
    juce::AudioProcessor& clone_;
    LoopFold& fold_;
    juce::AudioBuffer<float> scratch_;
    juce::MidiBuffer midi_;
};

// Writes one loop file through a temporary file moved over the target.
bool writeLoopFile(LoopRenderJob& job, const juce::AudioBuffer<float>& loop, const juce::File& file) {
    return replaceFileContent(file, [&](juce::OutputStream& out) {
        if (isCancelled(job))
            return false;
        return job.write ? job.write(loop, job.sampleRate, out) : writeLoopWav(loop, job.sampleRate, out);
    });
}

// Each stereo pair of a stem render's buffer into its file in the stem
// folder; on any failure the stems already written are removed again.
bool writeStems(LoopRenderJob& job, juce::AudioBuffer<float>& audio, LoopRenderResult& result) {
    const auto names = loopStemNames(job.stemVoices);
    if (!makeSharedFolder(job.stemFolder)) {
        result.failedFile = job.stemFolder;
        return false;
    }
    for (int k = 0; k < names.size(); ++k) {
        const juce::AudioBuffer<float> pair(audio.getArrayOfWritePointers() + 2 * k, 2, audio.getNumSamples());
        const auto file = job.stemFolder.getChildFile(names[k] + job.stemExtension);
        if (!writeLoopFile(job, pair, file)) {
            for (const auto& written : result.stems)
                written.deleteFile();
            result.stems.clear();
            result.failedFile = file;
            return false;
        }
        result.stems.add(file);
    }
    return true;
}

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
    // The mix alone: the first two channels, without a copy.
    const juce::AudioBuffer<float> mix(audio->getArrayOfWritePointers(), 2, audio->getNumSamples());
    auto fail = [&result, &job](const juce::File& file) {
        result.cancelled = isCancelled(job);
        if (!result.cancelled) {
            result.message = kCantWriteFile;
            result.failedFile = file;
        }
        return result;
    };

    if (job.standardOutput) {
        DescriptorOutputStream out(STDOUT_FILENO);
        const bool written =
            !isCancelled(job) &&
            (job.write ? job.write(mix, job.sampleRate, out) : writeLoopWav(mix, job.sampleRate, out)) && !out.failed();
        if (!written)
            return fail({});
    } else if (job.target == juce::File() && !wantsStems(job)) {
        auto wav = encodeLoopWav(mix, job.sampleRate);
        audio.reset();
        if (wav.isEmpty())
            return result;
        result.wav = std::move(wav);
    } else if (job.target != juce::File()) {
        // Straight into the file: the loop buffer is the only copy of the audio.
        if (!writeLoopFile(job, mix, job.target))
            return fail(job.target);
    }
    if (wantsStems(job) && !writeStems(job, *audio, result)) {
        // The set of files is whole or absent: the mix of this job goes too.
        if (job.target != juce::File())
            job.target.deleteFile();
        return fail(result.failedFile);
    }
    result.message = {};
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

juce::StringArray loopStemNames(uint16_t voices) {
    juce::StringArray names{"mix"};
    for (int v = 0; v < korvo::kNumVoices; ++v) {
        if (((voices >> v) & 1u) == 0)
            continue;
        const auto name = korvo::kVoiceNames[static_cast<size_t>(v)];
        const auto text = juce::String(name.data(), name.size());
        names.add(juce::String(v + 1).paddedLeft('0', 2) + " " + text.substring(0, 1) +
                  text.substring(1).toLowerCase());
    }
    names.add("reverb");
    names.add("delay");
    return names;
}

juce::String loopFileName(int bars, double tempo) {
    return juce::String(kProductName) + " loop " + juce::String(bars) + (bars == 1 ? " bar " : " bars ") +
           bpmText(tempo) + " BPM.wav";
}

std::optional<LoopRenderJob> makeLoopRenderJob(EditorHost& host, int bars, int maxBars, LoopThreads threads) {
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
    job.renderParts = [&host](juce::AudioProcessor& clone) { return host.renderMixParts(clone); };
    const bool two =
        threads == LoopThreads::Two || (threads == LoopThreads::Automatic && std::thread::hardware_concurrency() > 2);
    if (two) {
        job.helper = host.makeRenderClone(job.tempo);
        job.shareVoices = [&host](juce::AudioProcessor& clone, juce::AudioProcessor& helper,
                                  std::shared_ptr<korvo::VoiceRelay> relay) {
            return host.shareRenderVoices(clone, helper, std::move(relay));
        };
    }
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
    const bool stems = wantsStems(job);
    if (stems && (!job.renderParts || !job.renderParts(clone)))
        return std::nullopt;
    clone.setPlayConfigDetails(0, 2, rate, kLoopBlockSize);
    clone.prepareToPlay(rate, kLoopBlockSize);
    const int latency = std::max(0, clone.getLatencySamples());

    LoopFold fold(static_cast<int>(frames), latency, stems ? stemChannels(job.stemVoices) : std::vector<int>{0, 1});
    CloneRun run(clone, fold, stems ? 2 + korvo::kPartChannels : 2);
    HelperRun helper(job, frames, latency);
    auto stopEarly = [&clone] {
        clone.releaseResources();
        return std::nullopt;
    };

    // The loop itself with the sequencer running. The sequencer stops once it
    // has played exactly the loop's length: with a latency, the frames still
    // to come belong to the loop, but a step due at the loop end would be the
    // next round's first step, and folding it in would double the downbeat.
    // Then the tails, until half a second of silence or thirty seconds,
    // folded onto the start of the loop.
    const int64_t mainFrames = frames + latency;
    const double quietNeeded = kLoopQuietSeconds * rate;
    const double longestTail = kLoopLongestTailSeconds * rate;
    BlockPlan plan(frames, latency);
    int64_t done = 0;
    int64_t tail = 0;
    int64_t quiet = 0;
    for (;;) {
        bool stopHere = false;
        const int count = plan.next(stopHere);
        if (stopHere && job.stopSequencer)
            job.stopSequencer(clone);
        const float peak = run.render(count);
        if (done < mainFrames) {
            done += count;
            if (job.progress)
                job.progress(static_cast<double>(done) / static_cast<double>(mainFrames));
        } else {
            tail += count;
            quiet = peak < kLoopSilentPeak ? quiet + count : 0;
        }
        if (isCancelled(job))
            return stopEarly();
        if (done >= mainFrames && tail > 0 &&
            (static_cast<double>(quiet) >= quietNeeded || static_cast<double>(tail) >= longestTail))
            break;
    }
    clone.releaseResources();
    if (!helper.finish())
        return std::nullopt;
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
    return writeFloatWav(loop, sampleRate, out);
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
