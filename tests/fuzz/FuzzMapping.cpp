// The mapping kept for new sessions: any bytes read as a whole map that
// writes back to the same map, or are refused with one of their messages.
#include "FuzzSupport.h"
#include "LearnFormat.h"
#include "MappingFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    halden::fuzz::writeSeedsOnce([](const juce::File& dir) {
        korvo::MidiLearnMap map;
        map.learn({0, korvo::LearnInput::controller, 74, *korvo::parseLearnTarget("bd_tune")});
        map.learn({15, korvo::LearnInput::controller14, 7, *korvo::parseLearnTarget("sd_decay")});
        map.learn({1, korvo::LearnInput::relativeTwos, 16, *korvo::parseLearnTarget("dly_time")});
        map.learn({2, korvo::LearnInput::relativeOffset, 17, *korvo::parseLearnTarget("fill_every")});
        map.learn({9, korvo::LearnInput::note, 36, *korvo::parseLearnTarget("pad_bd")});
        map.learn({0, korvo::LearnInput::note, 0, *korvo::parseLearnTarget("play")});
        map.learn({0, korvo::LearnInput::controller, 119, *korvo::parseLearnTarget("solo_cy")});
        halden::writeMappingFile(dir.getChildFile("mapping.xml"), map);
        halden::writeMappingFile(dir.getChildFile("empty.xml"), {});
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto read = halden::readMappingBytes(juce::MemoryBlock(data, size));
    if (!read.map) {
        if (read.error != "Damaged mapping" && read.error != "Not a Korvo mapping" &&
            read.error != "Made by a newer Korvo")
            std::abort();
        return 0;
    }
    for (int i = 0; i < read.map->count; ++i)
        if (!korvo::isValidMapping(read.map->mappings[static_cast<size_t>(i)]))
            std::abort();
    const auto again = halden::readLearnTree(halden::learnTree(*read.map));
    if (!again || !(*again == *read.map))
        std::abort();
    return 0;
}
