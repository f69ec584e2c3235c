/*
 * Runs the registered benchmarks, or with one special option writes the busy groove to a preset
 * file and ends. The framework is initialised first and lives until main returns, so it outlasts
 * the processors made in either branch.
 */
#include "BusyGroove.h"
#include "PresetFile.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    juce::ScopedJuceInitialiser_GUI framework;
    // `korvo_bench --write-busy-preset FILE` writes the benchmarks' busy groove
    // as a preset file for korvo-render (bench/busy-groove.korvopreset).
    if (argc == 3 && std::strcmp(argv[1], "--write-busy-preset") == 0) {
        halden::KorvoProcessor processor;
        halden::bench::makeBusyGroove(processor);
        // A relative path is taken from the working directory.
        if (juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]).replaceWithText(
                halden::presetToText(processor)))
            return 0;
        std::fprintf(stderr, "can't write %s\n", argv[2]);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
