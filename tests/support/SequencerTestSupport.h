#pragma once

#include "ProcessorTestSupport.h"

#include <vector>

namespace halden::test {

// A play head that reports a fixed position for the next block.
struct FakePlayHead : juce::AudioPlayHead {
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

struct NoteEvent {
    int64_t sample; // from the start of the run
    int note;
    int velocity; // 0 for a note-off
};

// A processor that sends MIDI for what it plays, so every step shows up as a
// note-on at its exact sample.
struct SequencerRig {
    std::unique_ptr<KorvoProcessor> processor;
    double rate;
    int block;
    int64_t clock = 0;
    juce::AudioBuffer<float> buffer;

    explicit SequencerRig(double sampleRate = 44100.0, int blockSize = 512,
                          juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Standalone)
        : processor(makeProcessor(wrapper, true)), rate(sampleRate), block(blockSize), buffer(2, blockSize) {
        processor->setMidiOutput(true);
        processor->prepareToPlay(rate, block);
    }

    // Runs whole blocks covering at least the given number of samples.
    std::vector<NoteEvent> run(int64_t samples, juce::MidiBuffer input = {}) {
        std::vector<NoteEvent> events;
        for (int64_t done = 0; done < samples; done += block) {
            juce::MidiBuffer midi;
            if (done == 0)
                midi = input;
            processor->processBlock(buffer, midi);
            for (const auto m : midi) {
                const auto msg = m.getMessage();
                if (msg.isNoteOnOrOff())
                    events.push_back(
                        {clock + m.samplePosition, msg.getNoteNumber(), msg.isNoteOn() ? msg.getVelocity() : 0});
            }
            clock += block;
        }
        return events;
    }

    void lane(int voice, uint64_t steps, int length = 16, int rate3 = 3) {
        processor->setLane({voice, static_cast<juce::int64>(steps & 0xFFFFFFFFu), static_cast<juce::int64>(steps >> 32),
                            length, rate3});
    }
};

inline std::vector<int64_t> onsetsOf(const std::vector<NoteEvent>& events, int note) {
    std::vector<int64_t> at;
    for (const auto& e : events)
        if (e.note == note && e.velocity > 0)
            at.push_back(e.sample);
    return at;
}

} // namespace halden::test
