#pragma once

#include "KorvoProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace korvo::fuzz {

// The framework and one processor for the whole run.
// Both live until the process ends: the fuzzer exits without unwinding them.
inline KorvoProcessor& processor() {
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new KorvoProcessor();
    juce::ignoreUnused(framework);
    return *instance;
}

// Everything a load may change, as bytes: the saved state.
inline juce::MemoryBlock snapshot(KorvoProcessor& p) {
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Brings the processor back to the baseline before each input.
inline void restore(KorvoProcessor& p, const juce::MemoryBlock& baseline) {
    p.setStateInformation(baseline.getData(), static_cast<int>(baseline.getSize()));
}

// Writes the seed files into the folder named by KORVO_FUZZ_SEEDS when it is empty.
template <typename Write> void writeSeedsOnce(Write&& write) {
    const char* folder = std::getenv("KORVO_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    const juce::File dir(folder);
    dir.createDirectory();
    if (dir.getNumberOfChildFiles(juce::File::findFiles) == 0)
        write(dir);
}

} // namespace korvo::fuzz
