#pragma once

#include "KitState.h"
#include "KorvoProcessor.h"
#include "RenderOptions.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace halden {

// A kit a render applies: where it comes from, its name and its values in
// kit parameter order.
struct PlannedKit {
    KitSource source = KitSource::factory;
    juce::String name;
    std::vector<float> values;
};

// One render of a run: the tempo and kit it takes and the files it writes.
struct PlannedRender {
    // "Korvo loop 4 bars 120 BPM", or with a kit "Long Boom 4 bars 120 BPM":
    // the name of its file in --out-dir and of its stem folder in a batch.
    juce::String name;
    double tempo = 120.0;
    std::optional<PlannedKit> kit; // the sound's own kit when none
    juce::File file;               // the mix, unless it goes to standard output or only into the stems
    juce::File stemFolder;         // none without --stems
};

struct RenderPlan {
    std::vector<PlannedRender> renders;
    // The voices that play in the pattern, each of which gets a stem.
    uint16_t stemVoices = 0;
    juce::String error; // why the options cannot be rendered
};

// The renders the options ask for, made from the sound and pattern the
// processor holds with the options applied: every tempo for every kit. Kit
// files are read here, strictly: one that does not load refuses the run.
RenderPlan planRenders(const RenderOptions& options, KorvoProcessor& sound);

// Without --force, the message for the first file the plan would replace,
// or nothing when it replaces none. --out FILE is replaced as always.
juce::String existingFileMessage(const RenderPlan& plan, const RenderOptions& options);

} // namespace halden
