// korvo-render: the seamless loop of a preset, or of the default sound and a
// pattern, rendered to a WAV file on the command line, through the same loop
// render as the program's "Export loop". No window, no audio device.
#include "BpmText.h"
#include "KorvoProcessor.h"
#include "LoopRender.h"
#include "NumberText.h"
#include "PresetInput.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kExitRendered = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitInterrupted = 130;

// Ctrl-C cancels the render after its current block; nothing is written.
std::atomic<int>* interruptFlag = nullptr;

extern "C" void onInterrupt(int) {
    if (interruptFlag != nullptr)
        interruptFlag->store(1);
}

void printError(const juce::String& message) { std::fprintf(stderr, "korvo-render: %s\n", message.toRawUTF8()); }

// Percentages of the loop pass on one line: rewritten in place on a
// terminal, otherwise a line at every quarter.
class ProgressLine {
  public:
    ProgressLine(juce::String heading, std::FILE* stream)
        : heading_(std::move(heading)), stream_(stream), terminal_(::isatty(::fileno(stream)) != 0) {}

    void show(double fraction) {
        const int percent = juce::jlimit(0, 100, static_cast<int>(fraction * 100.0));
        if (percent == shown_ || (!terminal_ && percent % 25 != 0))
            return;
        shown_ = percent;
        std::fprintf(stream_, terminal_ ? "\r%s: %3d%%" : "%s: %d%%\n", heading_.toRawUTF8(), percent);
        if (terminal_ && percent == 100)
            std::fprintf(stream_, "\n");
        std::fflush(stream_);
    }

  private:
    const juce::String heading_;
    std::FILE* const stream_;
    const bool terminal_;
    int shown_ = -1;
};

void applyPattern(halden::KorvoProcessor& processor, const halden::RenderOptions& options) {
    for (const auto& lane : options.lanes) {
        const auto low = static_cast<juce::int64>(lane.steps & 0xFFFFFFFFu);
        const auto high = static_cast<juce::int64>(lane.steps >> 32);
        processor.setLane({lane.voice, low, high, lane.length, lane.rate});
    }
    if (options.bpm)
        processor.setBpm(*options.bpm);
    if (options.swing)
        processor.setSwing(*options.swing);
}

bool patternIsEmpty(const halden::KorvoProcessor& processor) {
    const auto pattern = processor.copyPattern();
    for (const auto lane : pattern.lane)
        if (lane != 0)
            return false;
    return true;
}

// Nothing else plays beside the command-line render: it takes two threads
// wherever there are two cores, unless asked otherwise.
halden::LoopThreads renderThreads(const halden::RenderOptions& options) {
    if (options.threads == 1)
        return halden::LoopThreads::One;
    if (options.threads == 2 || std::thread::hardware_concurrency() > 1)
        return halden::LoopThreads::Two;
    return halden::LoopThreads::One;
}

int render(const halden::RenderOptions& options) {
    // The loop is the one a standalone Korvo would export.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    halden::KorvoProcessor processor;

    if (options.preset != juce::File()) {
        const auto refusal = halden::loadPresetFile(processor, options.preset);
        if (refusal.isNotEmpty()) {
            printError(options.preset.getFullPathName() + ": " + refusal);
            return kExitBadInput;
        }
    }
    applyPattern(processor, options);
    if (patternIsEmpty(processor))
        printError("note: the pattern has no steps, so the loop holds only silence");

    // The render takes the sample rate of the processor it copies.
    processor.setRateAndBufferSizeDetails(options.sampleRate, halden::kLoopBlockSize);
    auto job = halden::makeLoopRenderJob(processor, options.bars, halden::kLoopMaxToolBars, renderThreads(options));
    if (!job) {
        printError(halden::kCantRender);
        return kExitFailed;
    }

    auto cancel = std::make_shared<std::atomic<int>>(0);
    auto alive = std::make_shared<std::atomic<bool>>(true);
    interruptFlag = cancel.get();
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    // A reader that goes away is a failed write, reported, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);

    const auto heading = "Rendering " + juce::String(job->bars) + (job->bars == 1 ? " bar" : " bars") + " at " +
                         halden::bpmText(job->tempo) + " BPM, " + halden::numberText(job->sampleRate) + " Hz";
    // With the WAV on standard output, every message goes to standard error.
    std::FILE* const messages = options.standardOutput ? stderr : stdout;
    auto progress = std::make_shared<ProgressLine>(heading, messages);
    job->target = options.output;
    job->standardOutput = options.standardOutput;
    job->cancel = cancel;
    job->progress = [progress](double fraction) { progress->show(fraction); };

    halden::LoopRenderResult result;
    halden::LoopRenderer renderer;
    renderer.start(std::move(*job), alive, [&result](halden::LoopRenderResult delivered) {
        result = std::move(delivered);
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    renderer.waitForEnd();
    interruptFlag = nullptr;

    if (result.cancelled) {
        printError("interrupted; nothing written");
        return kExitInterrupted;
    }
    const auto written = options.standardOutput ? juce::String("standard output") : options.output.getFullPathName();
    if (result.message.isNotEmpty()) {
        printError(written + ": " + result.message);
        return kExitFailed;
    }
    std::fprintf(messages, "Wrote %s: %lld frames, %.3f s, stereo 32-bit float, %s Hz\n", written.toRawUTF8(),
                 static_cast<long long>(result.frames), static_cast<double>(result.frames) / result.sampleRate,
                 halden::numberText(result.sampleRate).toRawUTF8());
    return kExitRendered;
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = halden::parseCommandLine(argc - 1, argv + 1);
    if (parsed.options.version) {
        std::printf("%s", halden::renderVersion().toRawUTF8());
        return kExitRendered;
    }
    if (parsed.options.help) {
        std::printf("%s", halden::renderUsage().toRawUTF8());
        return kExitRendered;
    }
    if (parsed.error.isNotEmpty()) {
        printError(parsed.error);
        std::fprintf(stderr, "Run korvo-render --help for the options.\n");
        return kExitBadInput;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    return render(parsed.options);
}
