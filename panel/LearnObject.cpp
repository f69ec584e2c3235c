/*
 * Builds the object from one copy of the map, so the count and the entries agree, and keeps the
 * map's order. The raw DynamicObjects are reference counted, and the var around each one takes
 * ownership.
 */
#include "LearnObject.h"

#include "HostedProcessor.h"

namespace halden {

juce::var learnObject(KorvoProcessor& processor) {
    auto& learned = processor.learnedControls();
    const auto map = learned.map();
    juce::Array<juce::var> mappings;
    for (int i = 0; i < map.count; ++i) {
        const auto& m = map.mappings[static_cast<size_t>(i)];
        auto entry = new juce::DynamicObject();
        entry->setProperty("target", juce::String(korvo::learnTargetName(m.target)));
        // Channels are held from 0 and shown from 1: 9 becomes 10.
        entry->setProperty("channel", m.channel + 1);
        const auto input = korvo::learnInputName(m.input);
        // The length goes along with the pointer, so the name needs no terminating zero.
        entry->setProperty("input", juce::String(input.data(), input.size()));
        entry->setProperty("number", static_cast<int>(m.number));
        mappings.add(juce::var(entry));
    }
    auto object = new juce::DynamicObject();
    object->setProperty("armed", juce::String(learned.armedTarget()));
    object->setProperty("mappings", mappings);
    // Plain processors have no saved mapping to report on, so for them the property is left out.
    if (auto* hosted = dynamic_cast<HostedProcessor*>(&processor);
        hosted != nullptr && hosted->mappingProblem().isNotEmpty())
        object->setProperty("problem", hosted->mappingProblem());
    return juce::var(object);
}

} // namespace halden
