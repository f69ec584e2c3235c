// Kit texts: read whole, or refused with a message and only defaults given back.
#include "FactoryKits.h"
#include "FuzzSupport.h"
#include "KitFile.h"
#include "KitParameters.h"
#include "TextBytes.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    halden::fuzz::writeSeedsOnce([](const juce::File& dir) {
        halden::KorvoProcessor p;
        for (int i = 0; i < 5; ++i)
            dir.getChildFile("factory" + juce::String(i) + ".kit")
                .replaceWithText(halden::kitToText(p, "Kit " + juce::String(i), halden::factoryKitValues(p, i)));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& p = halden::fuzz::processor();
    static const auto defaults = halden::KitParameters(p).defaults();
    std::vector<float> values;
    juce::String name = "Fuzzed";
    // Kit files are read as text only when they are valid UTF-8.
    const auto text = halden::textFromBytes(data, size);
    if (!text)
        return 0;
    const auto error = halden::kitFromText(p, *text, values, name);
    if (values.size() != defaults.size())
        std::abort();
    if (error.isNotEmpty() && (values != defaults || name != "Fuzzed"))
        std::abort(); // a refused kit must give nothing back
    return 0;
}
