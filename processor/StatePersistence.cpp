// Saving and loading the processor's whole state, and the preset form of it.
#include "FillEvery.h"
#include "KorvoProcessor.h"
#include "LearnFormat.h"
#include "NumberText.h"
#include "SequencerFormat.h"
#include "StateFormat.h"

#include <cmath>

namespace halden {

// Works on a copy, so what is removed or added here does not reach state_. The elements it appends
// are the ones checkState takes out again on loading.
juce::ValueTree KorvoProcessor::stateTree(bool forPreset) {
    auto tree = state_.copyState();
    if (forPreset) {
        // A restored state leaves its root properties in state_, so a preset has to drop the
        // session's here.
        for (const char* property : {"view", "uiScale", "uiW", "uiH", "separateOutputs", "midiOut"})
            tree.removeProperty(property, nullptr);
        tree.setProperty("version", kStateVersion, nullptr);
    } else {
        tree.setProperty("version", kStateVersion, nullptr);
        tree.setProperty("uiScale", numberText(editorScale_.load()), nullptr);
        if (editorWidth_.load() > 0) {
            tree.setProperty("uiW", editorWidth_.load(), nullptr);
            tree.setProperty("uiH", editorHeight_.load(), nullptr);
        } else {
            // A width of 0 means that no size is known; a size left from a restored state must not
            // be saved in its place.
            tree.removeProperty("uiW", nullptr);
            tree.removeProperty("uiH", nullptr);
        }
        tree.setProperty("separateOutputs", separateOutputs_.load() ? 1 : 0, nullptr);
        tree.setProperty("midiOut", midiOutputOption_.load() ? 1 : 0, nullptr);
    }
    // Any old copy goes before the new one is appended, since checkState refuses a tree with two.
    tree.removeChild(tree.getChildWithName("SEQUENCER"), nullptr);

    for (const char* element : {"PATTERNS", "SONG"})
        tree.removeChild(tree.getChildWithName(element), nullptr);

    auto pattern = pattern_.copy();
    const auto bank = pattern_.bank();
    // The saved pattern takes the current mutes and fill-every, because loading reads them from
    // the sequencer element and discards their PARAM children.
    pattern.mutes = readers_->muteMask();
    pattern.fillEvery = korvo::fillEveryBars(state_.getRawParameterValue("fill_every")->load());
    tree.appendChild(sequencerTree(pattern, bank), nullptr);
    // A bank with no other patterns to write leaves the element out, as does a song equal to the
    // default one.
    if (auto patterns = patternsTree(bank); patterns.getNumChildren() > 0)
        tree.appendChild(patterns, nullptr);
    if (bank.settings.song != korvo::Song{})
        tree.appendChild(songTree(bank.settings.song), nullptr);
    // A preset is the sound and the pattern; the controller stays the session's.
    if (!forPreset)
        tree.appendChild(learnTree(learned_.map()), nullptr);
    return tree;
}

void KorvoProcessor::getStateInformation(juce::MemoryBlock& destData) {
    auto xml = stateTree(false).createXml();
    // The kit's attributes go on the XML root, not into the tree; restoreState hands the same root
    // to kitState_.
    kitState_.writeAttributes(*xml);
    copyXmlToBinary(*xml, destData);
}

// The host's call returns nothing, so the result is dropped; a refused state leaves the processor
// as it was.
void KorvoProcessor::setStateInformation(const void* data, int sizeInBytes) { restoreState(data, sizeInBytes); }

// Both checks come before the first change, so false means that nothing was touched.
bool KorvoProcessor::restoreState(const void* data, int sizeInBytes) {
    const auto xml = stateXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr)
        return false;
    auto checked = checkState(*xml, *this);
    if (!checked)
        return false;

    setPattern(checked->pattern);
    setBank(checked->bank);
    // Empty for versions before 5, which leaves the current map in place; a version 5 state
    // without learned controls replaces it with an empty one.
    if (checked->learned)
        learned_.setMap(*checked->learned);
    // Unlike a sound parameter, a bad scale does not refuse the state: a missing or non-finite one
    // becomes 1, and 3 is limited to 2.
    const double scale = readNumber(xml->getStringAttribute("uiScale", "1"));
    editorScale_.store(static_cast<float>(juce::jlimit(0.5, 2.0, std::isfinite(scale) ? scale : 1.0)));
    // A missing or negative size becomes 0, which stateTree takes as no size to save.
    editorWidth_.store(juce::jlimit(0, 8192, xml->getIntAttribute("uiW", 0)));
    editorHeight_.store(juce::jlimit(0, 8192, xml->getIntAttribute("uiH", 0)));
    // A saved "1" counts only where this instance can have separate outputs; elsewhere the option
    // is off, and the next save writes 0.
    separateOutputs_.store(multiOutputCapable_ && xml->getStringAttribute("separateOutputs") == "1");
    midiOutputOption_.store(xml->getStringAttribute("midiOut") == "1");
    // The mutes, fill and fill-every come from the sequencer, not from their
    // PARAM children; they go back into the tree so that every parameter
    // keeps its child.
    auto tree = checked->parameters;
    auto addParam = [&tree](const juce::String& id, float value) {
        juce::ValueTree param("PARAM");
        param.setProperty("id", id, nullptr);
        param.setProperty("value", value, nullptr);
        tree.appendChild(param, nullptr);
    };
    // Bit v belongs to voice v, so a mask of 5 mutes voices 0 and 2.
    for (int v = 0; v < korvo::kNumVoices; ++v)
        addParam(muteParameterId(v), (checked->pattern.mutes >> v) & 1u ? 1.0f : 0.0f);
    // Fill comes back off whatever the state held, as checkState removed its child.
    addParam("fill", 0.0f);
    // The pattern holds bars and the parameter a choice; stateTree converts the other way with
    // fillEveryBars.
    addParam("fill_every", static_cast<float>(korvo::fillEveryChoice(checked->pattern.fillEvery)));
    // In the order the framework first made them, so a state saves the same way each time.
    struct ById {
        static int compareElements(const juce::ValueTree& a, const juce::ValueTree& b) {
            return a.getProperty("id").toString().compare(b.getProperty("id").toString());
        }
    } byId;
    tree.sort(byId, nullptr, true);
    state_.replaceState(tree);
    // Reads the original XML, because checkState stripped the kit attributes from the tree.
    kitState_.restore(*xml);
    return true;
}

std::unique_ptr<juce::XmlElement> KorvoProcessor::createPresetXml() { return stateTree(true).createXml(); }

// Sets the parameters one by one through setParameterWithGesture instead of replacing the tree as
// restoreState does. Learned controls, editor size and output options stay as they are, even if
// the element carries them. The check comes first, so a refused preset changes nothing.
bool KorvoProcessor::applyPresetXml(const juce::XmlElement& element) {
    const auto checked = checkState(element, *this);
    if (!checked)
        return false;
    for (const auto& child : checked->parameters) {
        const double value = readNumber(child.getProperty("value").toString());
        setParameterWithGesture(child.getProperty("id").toString(), static_cast<float>(value));
    }
    setMutes(checked->pattern.mutes);
    setFillEvery(checked->pattern.fillEvery);
    // These three fields describe the running pattern, not the preset, so the live values are
    // carried over before the rest is replaced.
    pattern_.edit([&checked](korvo::Pattern& p) {
        auto loaded = checked->pattern;
        loaded.started = p.started;
        loaded.fillPresses = p.fillPresses;
        loaded.generation = p.generation;
        p = loaded;
    });
    setBank(checked->bank);
    return true;
}

} // namespace halden
