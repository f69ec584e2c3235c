// Preset files: loaded whole, or refused with a message and no change.
#include "FuzzSupport.h"
#include "PresetFile.h"

#include <cstdint>

// Each input is read as a preset into one shared processor, and the reply's message decides
// whether the baseline restores it before the next input or checks that nothing changed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    halden::fuzz::writeSeedsOnce([](const juce::File& dir) {
        halden::KorvoProcessor edited;
        dir.getChildFile("default.korvopreset").replaceWithText(halden::presetToText(edited));
        edited.setLane({3, 0xFF, 0, 8, 1, 0x3, 0});
        edited.setSwing(0.7);
        dir.getChildFile("edited.korvopreset").replaceWithText(halden::presetToText(edited));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& p = halden::fuzz::processor();
    // Made on the first input, so the baseline is the processor's state before any preset reaches
    // it.
    static halden::fuzz::Baseline baseline(p);
    baseline.begin();
    const auto reply = halden::presetFromBytes(p, juce::MemoryBlock(data, size));
    baseline.end(reply["msg"].toString() == "Loaded");
    return 0;
}
