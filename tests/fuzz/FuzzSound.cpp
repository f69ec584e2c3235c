// Sound files: loaded whole into one voice, or refused with no change.
#include "FuzzSupport.h"
#include "SoundFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korvo::fuzz::writeSeedsOnce([](const juce::File& dir) {
        KorvoProcessor p;
        for (int voice : {0, 1, 14})
            dir.getChildFile("voice" + juce::String(voice) + ".korvosound")
                .replaceWithText(halden::soundToText(p, voice));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& p = korvo::fuzz::processor();
    static const juce::MemoryBlock baseline = korvo::fuzz::snapshot(p);
    korvo::fuzz::restore(p, baseline);
    const auto reply = halden::soundFromBytes(p, juce::MemoryBlock(data, size));
    if (reply["msg"].toString() != "Loaded" && korvo::fuzz::snapshot(p) != baseline)
        std::abort();
    return 0;
}
