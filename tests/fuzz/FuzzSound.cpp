// Sound files: loaded whole into one voice, or refused with no change.
#include "FuzzSupport.h"
#include "SoundFile.h"

#include <cstdint>

// Each input is read as a sound file into one shared processor, and the reply's message tells the
// baseline whether to expect a change. The seeds are sounds of three voices, written from a
// separate, unedited processor.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    halden::fuzz::writeSeedsOnce([](const juce::File& dir) {
        halden::KorvoProcessor p;
        for (int voice : {0, 1, 14})
            dir.getChildFile("voice" + juce::String(voice) + ".korvosound")
                .replaceWithText(halden::soundToText(p, voice));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& p = halden::fuzz::processor();
    static halden::fuzz::Baseline baseline(p);
    baseline.begin();
    const auto reply = halden::soundFromBytes(p, juce::MemoryBlock(data, size));
    baseline.end(reply["msg"].toString() == "Loaded");
    return 0;
}
