// Saved states: any bytes given to setStateInformation either load whole or
// change nothing.
#include "FuzzSupport.h"
#include "StateFormat.h"
#include "TextBytes.h"
#include "XmlText.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto& p = halden::fuzz::processor();
    halden::fuzz::writeSeedsOnce([&p](const juce::File& dir) {
        dir.getChildFile("default.state")
            .replaceWithData(halden::fuzz::snapshot(p).getData(), halden::fuzz::snapshot(p).getSize());
        halden::KorvoProcessor edited;
        edited.setLane({1, 0x1111, 0, 12, 2, 0x0101, 0, juce::var(), 0x8001, 1});
        edited.setBpm(97.5);
        // Every detail row, pattern and fill, a fade and a seed.
        auto pattern = edited.copyPattern();
        for (int s = 0; s < korvo::kMaxSteps; s += 4)
            pattern.detail[1][static_cast<size_t>(s)] = {static_cast<uint8_t>(s),
                                                         static_cast<uint8_t>(korvo::loopCondition(1 + s % 4, 4)),
                                                         static_cast<int8_t>(s - 30), static_cast<uint8_t>(1 + s % 4)};
        pattern.filldetail[1][0] = {50, korvo::kConditionFill, -50, 3};
        pattern.filldetail[1][15] = {0, korvo::kConditionNotFirst, 50, 4};
        pattern.repeatFade[1] = 60;
        pattern.seed = 0x2468ace1;
        edited.setPattern(pattern);
        edited.learnedControls().setMap(halden::fuzz::everyInputMap());
        // A bank of named patterns, the second of them selected, and a song.
        edited.selectPattern(9);
        edited.setLane({2, 0x0f0f, 0, 8, 1, 0x0003, 0});
        edited.renamePattern(9, juce::String::fromUTF8("Break \xc3\xa9"));
        edited.renamePattern(4, "Empty");
        edited.selectPattern(3);
        edited.setLane({5, 0x1, juce::int64{0x80000000}, 64, 5});
        edited.setPatternChangeAtOnce(true);
        edited.setSelectOctave(4);
        korvo::Song song;
        song.on = true;
        song.loop = false;
        song.count = 3;
        song.entries[0] = {0, 2};
        song.entries[1] = {9, 1};
        song.entries[2] = {3, 16};
        edited.setSong(song);
        const auto block = halden::fuzz::snapshot(edited);
        dir.getChildFile("edited.state").replaceWithData(block.getData(), block.getSize());
        if (auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize())))
            dir.getChildFile("edited.xml").replaceWithText(xml->toString());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& p = halden::fuzz::processor();
    static halden::fuzz::Baseline baseline(p);

    // Raw bytes as the framework's envelope, and the same bytes as bare XML text.
    baseline.begin();
    p.setStateInformation(data, static_cast<int>(size));
    const auto xml = halden::stateXmlFromBinary(data, static_cast<int>(size));
    baseline.end(xml != nullptr && halden::checkState(*xml, p).has_value());

    const auto text = halden::textFromBytes(data, size);
    // Text is read as the program reads it: well-formed XML only (the
    // framework's reader alone makes elements it cannot write back). The
    // text goes into the framework's envelope as it is: the framework's
    // single-line writer cannot write back every well-formed element (text
    // before an element that has children of its own).
    if (const auto parsed = text ? halden::parseXmlText(*text) : nullptr) {
        juce::MemoryBlock wrapped;
        {
            juce::MemoryOutputStream out(wrapped, false);
            out.writeInt(0x21324356);
            out.writeInt(static_cast<int>(text->getNumBytesAsUTF8() + 1));
            out.write(text->toRawUTF8(), text->getNumBytesAsUTF8() + 1);
        }
        baseline.begin();
        p.setStateInformation(wrapped.getData(), static_cast<int>(wrapped.getSize()));
        baseline.end(halden::checkState(*parsed, p).has_value());
    }
    return 0;
}
