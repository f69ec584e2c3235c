#pragma once

#include "KorvoProcessor.h"

#include <juce_events/juce_events.h>

#include <bit>
#include <cstdint>
#include <cstdlib>

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace halden::fuzz {

// Learned controls of every input, on several channels: a seed's mapping.
inline korvo::MidiLearnMap everyInputMap() {
    korvo::MidiLearnMap map;
    map.learn({0, korvo::LearnInput::controller, 74, *korvo::parseLearnTarget("bd_tune")});
    map.learn({15, korvo::LearnInput::controller14, 7, *korvo::parseLearnTarget("sd_decay")});
    map.learn({1, korvo::LearnInput::relativeTwos, 16, *korvo::parseLearnTarget("dly_time")});
    map.learn({2, korvo::LearnInput::relativeOffset, 17, *korvo::parseLearnTarget("fill_every")});
    map.learn({9, korvo::LearnInput::note, 36, *korvo::parseLearnTarget("pad_bd")});
    map.learn({0, korvo::LearnInput::note, 0, *korvo::parseLearnTarget("play")});
    map.learn({0, korvo::LearnInput::controller, 119, *korvo::parseLearnTarget("solo_cy")});
    map.learn({3, korvo::LearnInput::note, 127, *korvo::parseLearnTarget("pattern_16")});
    return map;
}

// The framework and one processor for the whole run.
// Both live until the process ends: the fuzzer exits without unwinding them.
inline KorvoProcessor& processor() {
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new KorvoProcessor();
    juce::ignoreUnused(framework);
    return *instance;
}

// Runs what is waiting on the message queue, as the program's message
// thread would between one input and the next.
inline void pumpMessages() {
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i) {
    }
}

// Everything a load may change, as bytes: the saved state.
inline juce::MemoryBlock snapshot(KorvoProcessor& p) {
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Everything a load may change, for comparing: the state's tree and the kit's
// identity, compared as the saved text shows them (each property by its text,
// in order). As strict as comparing snapshots, without writing them out.
class Fingerprint {
  public:
    explicit Fingerprint(KorvoProcessor& p) : tree_(p.stateTree(false)) { p.kitState().writeAttributes(kit_); }

    bool operator==(const Fingerprint& other) const {
        return sameText(tree_, other.tree_) && kit_.isEquivalentTo(&other.kit_, false);
    }
    bool operator!=(const Fingerprint& other) const { return !(*this == other); }

  private:
    // Numbers with the same bits have the same text; writing them out is the slow part.
    static bool sameText(const juce::var& a, const juce::var& b) {
        if (a.isDouble() && b.isDouble())
            return std::bit_cast<std::uint64_t>(static_cast<double>(a)) ==
                       std::bit_cast<std::uint64_t>(static_cast<double>(b)) ||
                   a.toString() == b.toString();
        return a.toString() == b.toString();
    }

    static bool sameText(const juce::ValueTree& a, const juce::ValueTree& b) {
        if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties() ||
            a.getNumChildren() != b.getNumChildren())
            return false;
        for (int i = 0; i < a.getNumProperties(); ++i) {
            const auto name = a.getPropertyName(i);
            if (name != b.getPropertyName(i) || !sameText(a[name], b[name]))
                return false;
        }
        for (int i = 0; i < a.getNumChildren(); ++i)
            if (!sameText(a.getChild(i), b.getChild(i)))
                return false;
        return true;
    }

    juce::ValueTree tree_;
    juce::XmlElement kit_{"KIT"};
};

// Brings the processor back to the baseline before each input.
inline void restore(KorvoProcessor& p, const juce::MemoryBlock& baseline) {
    p.setStateInformation(baseline.getData(), static_cast<int>(baseline.getSize()));
}

// The processor at its baseline before every input. Restoring costs a whole
// state load, so it is done only after an input that was taken; a refused
// input must have left the processor as it was, which is checked.
class Baseline {
  public:
    explicit Baseline(KorvoProcessor& p) : p_(p), bytes_(snapshot(p)), print_(p) {}

    void begin() {
        if (changed_)
            restore(p_, bytes_);
        changed_ = false;
    }
    void end(bool taken) {
        if (taken)
            changed_ = true;
        else if (Fingerprint(p_) != print_)
            std::abort(); // a refused input changed the processor
    }

  private:
    KorvoProcessor& p_;
    const juce::MemoryBlock bytes_;
    const Fingerprint print_;
    bool changed_ = false;
};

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

} // namespace halden::fuzz
