/*
 * Works through a render plan with a fixed set of slots, each rendering one entry at a time. run
 * fills the slots and enters the message loop; when a render finishes, ended reports it and has
 * startNext put the next entry into the same slot. The slot that finds nothing left to start while
 * no other is running stops the loop, and run returns the outcome. next_, running_ and outcome_
 * have no lock, so startNext and ended must stay on the message thread.
 */
#include "RenderRun.h"

#include "BpmText.h"
#include "KorvoProcessor.h"
#include "LoopWriter.h"
#include "NumberText.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace halden {

// What one render needs while it runs, reused for the next. The renderer is declared after the
// sound and the line, so it is destroyed before them.
struct RenderRun::Slot {
    std::unique_ptr<KorvoProcessor> sound; // the job's clones answer to it while it renders
    std::unique_ptr<ProgressLine> line;
    LoopRenderer renderer;
    size_t render = 0;
};

// Options and plan are kept by reference and must outlive the run. When the audio goes to standard
// output, messages move to stderr so that they don't end up inside the WAV data.
RenderRun::RenderRun(const RenderOptions& options, const RenderPlan& plan, juce::MemoryBlock sound, int jobs,
                     std::shared_ptr<std::atomic<int>> cancel)
    : options_(options), plan_(plan), sound_(std::move(sound)), cancel_(std::move(cancel)),
      single_(plan.renders.size() == 1 && options.stemFolder == juce::File()),
      messages_(options.standardOutput ? stderr : stdout) {
    // No more slots than renders, and at least one: 8 jobs for 3 renders give 3 slots.
    const int count = juce::jlimit(1, juce::jmax(1, static_cast<int>(plan.renders.size())), jobs);
    for (int i = 0; i < count; ++i)
        slots_.push_back(std::make_unique<Slot>());
    if (!single_)
        progress_ = std::make_unique<RunProgress>(static_cast<int>(plan.renders.size()), count, messages_);
}

RenderRun::~RenderRun() {
    // The flag goes down first, since the completion callbacks given to the renderers capture
    // this. The wait then keeps the progress objects, which running jobs hold by plain pointer, in
    // place until the renderers have ended.
    alive_->store(false);
    for (auto& slot : slots_)
        slot->renderer.waitForEnd();
}

RunOutcome RenderRun::run() {
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i)
        startNext(i);
    // If nothing could be started, ended has already dealt with all failures and nobody would be
    // left to stop the loop.
    if (running_ > 0)
        juce::MessageManager::getInstance()->runDispatchLoop();
    if (progress_ != nullptr)
        progress_->finish();
    outcome_.cancelled = cancel_->load() != 0;
    return outcome_;
}

// Nothing else plays beside the command-line render: a render alone takes
// two threads wherever there are two cores, unless asked otherwise; renders
// side by side take one each.
static LoopThreads renderThreads(const RenderOptions& options, size_t slots) {
    if (options.threads == 1 || (options.threads == 0 && slots > 1))
        return LoopThreads::One;
    // hardware_concurrency may return 0 when the number of cores is unknown; that falls through to
    // one thread.
    if (options.threads == 2 || std::thread::hardware_concurrency() > 1)
        return LoopThreads::Two;
    return LoopThreads::One;
}

bool RenderRun::startNext(int index) {
    auto& slot = *slots_[static_cast<size_t>(index)];
    if (next_ >= plan_.renders.size() || cancel_->load() != 0)
        return false;
    slot.render = next_++;
    const auto& render = plan_.renders[slot.render];

    // The render's own processor: the sound, then its kit and tempo.
    slot.sound = std::make_unique<KorvoProcessor>();
    auto& sound = *slot.sound;
    // Sends a render that can't start down the same path as one that failed later. running_ goes
    // up first to balance the decrement in ended. The caller must return at once, because ended
    // frees the processor that sound refers to and may already have refilled the slot. True tells
    // an outer ended that the rest has been taken care of.
    auto cannotRender = [this, index] {
        ++running_;
        LoopRenderResult result;
        result.message = kCantRender;
        ended(index, std::move(result));
        return true;
    };
    // Each render starts from the saved state, so no kit or tempo carries over from the one
    // before. Kit and tempo come after it, or restoring would overwrite them.
    if (!sound.restoreState(sound_.getData(), static_cast<int>(sound_.getSize())))
        return cannotRender();
    if (render.kit)
        sound.kitState().applyKit(render.kit->source, render.kit->name, render.kit->values, true);
    sound.setBpm(render.tempo);
    sound.setRateAndBufferSizeDetails(options_.sampleRate, kLoopBlockSize);
    auto job = makeLoopRenderJob(sound, options_.bars, kLoopMaxToolBars, renderThreads(options_, slots_.size()));
    if (!job)
        return cannotRender();
    job->target = render.file;
    job->standardOutput = options_.standardOutput;
    job->stemFolder = render.stemFolder;
    job->stemVoices = plan_.stemVoices;
    job->stemExtension = loopFormatExtension(options_.format);
    job->write = loopWriter(options_.format, {render.name, job->tempo, sound.kitState().displayName()});
    job->cancel = cancel_;
    if (single_) {
        const auto heading = "Rendering " + juce::String(job->bars) + (job->bars == 1 ? " bar" : " bars") + " at " +
                             bpmText(job->tempo) + " BPM, " + numberText(job->sampleRate) + " Hz";
        slot.line = std::make_unique<ProgressLine>(heading, messages_);
        // The callback holds a plain pointer; the line stays alive until ended resets it.
        job->progress = [line = slot.line.get()](double fraction) { line->show(fraction); };
    } else {
        job->progress = [progress = progress_.get(), index](double fraction) { progress->show(index, fraction); };
    }
    // Counted before the start, so that ended always finds this render included.
    ++running_;
    slot.renderer.start(std::move(*job), alive_,
                        [this, index](LoopRenderResult result) { ended(index, std::move(result)); });
    return true;
}

void RenderRun::report(const PlannedRender& render, const LoopRenderResult& result) {
    auto print = [this](std::FILE* stream, const juce::String& line) {
        if (progress_ != nullptr) {
            progress_->print(stream, line);
        } else {
            std::fprintf(stream, "%s\n", line.toRawUTF8());
            std::fflush(stream);
        }
    };
    // A cancelled render is neither printed nor counted as failed; run reports the cancellation
    // for the whole run.
    if (result.cancelled)
        return;
    if (result.message.isNotEmpty()) {
        ++outcome_.failed;
        const auto file = result.failedFile != juce::File() ? result.failedFile.getFullPathName()
                          : options_.standardOutput         ? juce::String("standard output")
                                                            : render.name;
        print(stderr, "korvo-render: " + file + ": " + result.message);
        return;
    }
    // 88200 frames at 44100 Hz print as 2.000 s.
    const auto seconds = static_cast<double>(result.frames) / result.sampleRate;
    const auto details = juce::String(result.frames) + " frames, " + juce::String(seconds, 3) + " s, " +
                         loopFormatDescription(options_.format) + ", " + numberText(result.sampleRate) + " Hz";
    if (options_.standardOutput || render.file != juce::File())
        print(messages_,
              "Wrote " + (options_.standardOutput ? juce::String("standard output") : render.file.getFullPathName()) +
                  ": " + details);
    if (render.stemFolder != juce::File())
        print(messages_, "Wrote " + juce::String(result.stems.size()) + " stems into " +
                             render.stemFolder.getFullPathName() + ": " + details);
}

void RenderRun::ended(int index, LoopRenderResult result) {
    auto& slot = *slots_[static_cast<size_t>(index)];
    // Reporting comes before startNext, which overwrites slot.render with the next entry.
    report(plan_.renders[slot.render], result);
    if (progress_ != nullptr)
        progress_->renderEnded(index);
    slot.line.reset();
    // Freed before the next render creates its own, so a slot never holds two processors.
    slot.sound.reset();
    if (running_ > 0)
        --running_;
    if (startNext(index))
        return;
    if (running_ == 0)
        juce::MessageManager::getInstance()->stopDispatchLoop();
}

} // namespace halden
