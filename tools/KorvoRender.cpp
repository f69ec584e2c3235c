// korvo-render: the seamless loop of a preset, or of the default sound and a
// pattern, rendered to audio files on the command line through the same loop
// render as the program's "Export loop": one loop, or a batch over tempos and
// kits, each mix alone or with its stems. No window, no audio device.
#include "KorvoProcessor.h"
#include "LoopRender.h"
#include "PatternPlayer.h"
#include "PresetInput.h"
#include "RenderOptions.h"
#include "RenderPlan.h"
#include "RenderRun.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

constexpr int kExitRendered = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
// 128 plus SIGINT's number, 2, as shells report it; a run cancelled by SIGTERM returns it too.
constexpr int kExitInterrupted = 130;

// Ctrl-C cancels the renders after their current block; nothing unfinished is written.
std::atomic<int>* interruptFlag = nullptr;

extern "C" void onInterrupt(int) {
    // The handler stays installed after the run, when the pointer is null again; a late signal
    // then does nothing.
    if (interruptFlag != nullptr)
        interruptFlag->store(1);
}

void printError(const juce::String& message) { std::fprintf(stderr, "korvo-render: %s\n", message.toRawUTF8()); }

void applyPattern(halden::KorvoProcessor& processor, const halden::RenderOptions& options) {
    if (options.pattern)
        processor.selectPattern(*options.pattern);
    auto song = processor.patternBank().settings.song;
    // Set either way: a preset saved with its song on plays the single pattern unless the options
    // ask for the song.
    song.on = options.song;
    processor.setSong(song);
    for (const auto& lane : options.lanes) {
        // The step mask travels as two 32-bit halves, each in a signed 64-bit value so that bit 31
        // can't turn it negative: 0x100000003 gives low 3 and high 1.
        const auto low = static_cast<juce::int64>(lane.steps & 0xFFFFFFFFu);
        const auto high = static_cast<juce::int64>(lane.steps >> 32);
        processor.setLane({lane.voice, low, high, lane.length, lane.rate});
    }
    if (options.swing)
        processor.setSwing(*options.swing);
}

// Whether what renders has no steps: the pattern, or every pattern the song plays.
bool patternIsEmpty(const halden::KorvoProcessor& processor, bool song) {
    const auto bank = processor.patternBank();
    if (!song)
        return !korvo::hasSteps(bank.patterns[static_cast<size_t>(bank.selected)]);
    for (int i = 0; i < bank.settings.song.count; ++i)
        if (korvo::hasSteps(bank.patterns[bank.settings.song.entries[static_cast<size_t>(i)].pattern]))
            return false;
    return true;
}

int jobCount(const halden::RenderOptions& options) {
    if (options.jobs > 0)
        return options.jobs;
    // hardware_concurrency() may return 0 when the count is unknown; one job is the least.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int renderChosen(const halden::RenderOptions& options, halden::KorvoProcessor& sound);

int render(const halden::RenderOptions& options) {
    // The loop is the one a standalone Korvo would export.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    // Made after the wrapper type is set, so that its constructor already sees a standalone
    // program.
    halden::KorvoProcessor sound;

    if (options.preset != juce::File()) {
        const auto refusal = halden::loadPresetFile(sound, options.preset);
        if (refusal.isNotEmpty()) {
            printError(options.preset.getFullPathName() + ": " + refusal);
            return kExitBadInput;
        }
    }
    // Comes after the preset, so that the command line overrides what the preset holds.
    applyPattern(sound, options);
    auto chosen = options;
    if (options.song) {
        const auto bank = sound.patternBank();
        const double beats = korvo::songBeats(bank.settings.song, korvo::loopBeatsOf(bank.patterns));
        // Four beats to a bar, a part bar counting as whole: 9 beats give 3 bars. The 1e-9 keeps
        // rounding noise from adding one: 8.0000000001 beats stay 2 bars. No beats give 0, refused
        // below.
        const int bars = static_cast<int>(std::ceil(beats / 4.0 - 1e-9));
        if (bars < 1) {
            printError("--song: the sound has no song to play");
            return kExitBadInput;
        }
        if (bars > halden::kLoopMaxToolBars) {
            printError("--song: the song is " + juce::String(bars) + " bars long; at most " +
                       juce::String(halden::kLoopMaxToolBars) + " render");
            return kExitBadInput;
        }
        // The song's own length replaces the bars in the options.
        chosen.bars = bars;
    }
    return renderChosen(chosen, sound);
}

int renderChosen(const halden::RenderOptions& options, halden::KorvoProcessor& sound) {
    const auto plan = halden::planRenders(options, sound);
    if (plan.error.isEmpty() && plan.renders.empty())
        return kExitRendered;
    // Both refusals come before the output folder is made or a render starts; existing files are
    // looked for only when the plan itself holds.
    if (const auto refusal = plan.error.isNotEmpty() ? plan.error : halden::existingFileMessage(plan, options);
        refusal.isNotEmpty()) {
        printError(refusal);
        return kExitBadInput;
    }
    if (options.outputFolder != juce::File() && !options.outputFolder.isDirectory() &&
        !options.outputFolder.createDirectory()) {
        printError(options.outputFolder.getFullPathName() + ": Can't make the folder");
        return kExitFailed;
    }
    // Only a note: the silent loop is still rendered.
    if (patternIsEmpty(sound, options.song))
        printError("note: the pattern has no steps, so the loop holds only silence");

    juce::MemoryBlock saved;
    // Taken after the preset and pattern options are applied, so the state carries both; the run
    // gets these bytes, not the processor.
    sound.getStateInformation(saved);

    auto cancel = std::make_shared<std::atomic<int>>(0);
    // Set before the handlers are installed, so that the first signal they catch isn't lost. The
    // flag itself lives until this function returns.
    interruptFlag = cancel.get();
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    // A reader that goes away is a failed write, reported, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);

    halden::RunOutcome outcome;
    {
        // The scope ends the run object before the pointer is cleared, so a signal during its
        // teardown still reaches the flag.
        halden::RenderRun run(options, plan, std::move(saved), jobCount(options), cancel);
        outcome = run.run();
    }
    interruptFlag = nullptr;

    const auto count = static_cast<int>(plan.renders.size());
    // Looked at before the failures: an interrupted run returns 130 even if some renders had
    // failed.
    if (outcome.cancelled) {
        printError(count == 1 ? "interrupted; nothing written"
                              : "interrupted; the renders that had not ended wrote nothing");
        return kExitInterrupted;
    }
    if (outcome.failed > 0) {
        if (count > 1)
            printError(juce::String(outcome.failed) + " of " + juce::String(count) + " renders failed");
        return kExitFailed;
    }
    return kExitRendered;
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = halden::parseCommandLine(argc - 1, argv + 1);
    // Version, then help, come before the error: if either is set, it prints and exits with 0 even
    // when parsing also reported an error.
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

    // Must outlive the processor that render() makes, so it is held here until render() has
    // returned.
    juce::ScopedJuceInitialiser_GUI framework;
    return render(parsed.options);
}
