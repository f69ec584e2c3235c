// MIDI file import: any bytes give either lanes the panel can apply or only a
// message, and never change the processor.
#include "FuzzSupport.h"
#include "MidiPatternFile.h"

#include <cmath>
#include <cstdint>

namespace {

// The reply's "seq": sixteen lanes of 64 steps (0 off, 1 on, 2 accent), their
// velocities as 64 two-digit hexadecimal bytes, whole bars, a finite tempo.
bool isWellFormedImport(const juce::var& seq) {
    const auto* lanes = seq["lanes"].getArray();
    const auto* vels = seq["vels"].getArray();
    if (lanes == nullptr || vels == nullptr || lanes->size() != korvo::kLanes || vels->size() != korvo::kLanes)
        return false;
    for (int v = 0; v < korvo::kLanes; ++v) {
        const auto lane = (*lanes)[v].toString();
        const auto velocities = (*vels)[v].toString();
        if (lane.length() != korvo::kMaxSteps || !lane.containsOnly("012"))
            return false;
        if (velocities.length() != 2 * korvo::kMaxSteps || !velocities.containsOnly("0123456789abcdef"))
            return false;
    }
    const int length = seq["length"];
    if (length < 16 || length > korvo::kMaxSteps || length % 16 != 0)
        return false;
    if (seq.hasProperty("bpm")) {
        const double bpm = seq["bpm"];
        if (!std::isfinite(bpm) || bpm <= 0.0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    halden::fuzz::writeSeedsOnce([](const juce::File& dir) {
        halden::KorvoProcessor p;
        const auto rule = halden::selectedNoteRule(p);
        const auto write = [&](const juce::String& name) {
            const auto bytes = halden::writePatternMidi(p.patternSnapshot(), rule);
            dir.getChildFile(name).replaceWithData(bytes.getData(), bytes.getSize());
        };
        write("empty.mid");
        p.setLane({0, 0x1111, 0, 16, 3});
        p.setLane({13, 0x5555, 0, 16, 3, 0x0101});
        p.setBpm(97.5);
        write("two-lanes.mid");
        p.setLane({4, 0x249, 0, 12, 4});
        p.setLane({7, 0x1, 0x4000, 64, 5});
        write("odd-lengths.mid");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& p = halden::fuzz::processor();
    static const halden::fuzz::Fingerprint baseline(p);

    const auto reply = halden::readPatternMidi(p, juce::MemoryBlock(data, size));
    if (halden::fuzz::Fingerprint(p) != baseline)
        std::abort(); // reading a file never changes the processor
    const auto msg = reply["msg"].toString();
    if (msg.isEmpty())
        std::abort(); // every reply says what happened
    if (reply.hasProperty("seq") != (msg == "Imported"))
        std::abort(); // lanes come only with a file that was imported
    if (reply.hasProperty("seq") && !isWellFormedImport(reply["seq"]))
        std::abort();
    return 0;
}
