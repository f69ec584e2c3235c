// The mapping kept for new sessions: any bytes read as a whole map that
// writes back to the same map, or are refused with one of their messages.
#include "FuzzSupport.h"
#include "LearnFormat.h"
#include "MappingFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    halden::fuzz::writeSeedsOnce([](const juce::File& dir) {
        halden::writeMappingFile(dir.getChildFile("mapping.xml"), halden::fuzz::everyInputMap());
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
