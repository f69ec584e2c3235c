#pragma once

#include "LoopFormat.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace halden {

// One --lane option: voice, steps as a bit mask (bit s = step s), length in
// steps and rate index (0 quarters, 1 eighths, 2 eighth triplets,
// 3 sixteenths, 4 sixteenth triplets, 5 thirty-seconds).
struct LaneOption {
    int voice = 0;
    uint64_t steps = 0;
    int length = 16;
    int rate = 3;
};

// Which kits to render: the sound's own, one factory kit or all of them, or
// every kit file of a folder.
struct KitChoice {
    enum class Kind { own, factory, allFactory, folder };
    Kind kind = Kind::own;
    juce::String name; // of the factory kit
    juce::File folder;
};

// What korvo-render was asked to do.
struct RenderOptions {
    bool help = false;
    bool version = false;
    juce::File output;
    bool standardOutput = false; // "--out -": the WAV goes to standard output
    juce::File outputFolder;     // --out-dir: one file per render, named for it
    juce::File stemFolder;       // --stems
    juce::File preset;           // or the default sound when not set
    std::vector<LaneOption> lanes;
    std::vector<double> tempos; // one render for each; the sound's own tempo when empty
    std::optional<double> swing;
    KitChoice kit;
    int bars = 1;
    bool barsGiven = false;
    std::optional<int> pattern; // --pattern N: pattern N - 1 of the bank, else the selected one
    bool song = false;          // --song: the preset's song from its start, for its whole length
    double sampleRate = 44100.0;
    int threads = 0; // 1 or 2; 0 for two where the machine has more than one core
    LoopFormat format = LoopFormat::wav32f;
    int jobs = 0; // renders side by side; 0 for one per core
    bool force = false;

    // More than one render may follow from these options.
    bool isBatch() const {
        return tempos.size() > 1 || kit.kind == KitChoice::Kind::allFactory || kit.kind == KitChoice::Kind::folder;
    }
};

// The options, or the message that refuses them.
struct ParsedOptions {
    RenderOptions options;
    juce::String error;
};

ParsedOptions parseRenderOptions(const juce::StringArray& args);

// The same for the program's own arguments (without its name), as bytes:
// an argument that is not valid UTF-8 is refused before it becomes text.
ParsedOptions parseCommandLine(int count, const char* const* arguments);

// The --version line.
juce::String renderVersion();

// The --help text.
juce::String renderUsage();

} // namespace halden
