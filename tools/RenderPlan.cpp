/*
 * Turns the parsed options into a list of renders, one for each pairing of a kit with a tempo, and
 * looks for files they would replace. planRenders resolves the kits first, reading kit files from
 * disk where a folder is named, and hands back a plan with only an error if that fails. Otherwise
 * it takes the voices that play from the processor's pattern and gives each render its name and
 * targets. existingFileMessage then works on the finished plan and compares it with the disk.
 * Nothing is rendered or written here.
 */
#include "RenderPlan.h"

#include "BoundedRead.h"
#include "BpmText.h"
#include "FactoryKits.h"
#include "KitFile.h"
#include "KitLibrary.h"
#include "LoopRender.h"
#include "NaturalOrder.h"
#include "ProductIdentity.h"
#include "TextBytes.h"
#include "Voices.h"

namespace halden {

namespace {

// Every kit the options name, or the error that refuses them.
std::vector<std::optional<PlannedKit>> plannedKits(const RenderOptions& options, KorvoProcessor& host,
                                                   juce::String& error) {
    const auto& kits = host.factoryKits();
    auto factory = [&](size_t index) {
        return PlannedKit{KitSource::factory, kits[index].name, factoryKitValues(host, static_cast<int>(index))};
    };
    std::vector<std::optional<PlannedKit>> planned;
    switch (options.kit.kind) {
    // One entry without a kit, not an empty list: planRenders loops over the entries, so an empty
    // list would give no renders at all.
    case KitChoice::Kind::own: planned.emplace_back(); break;
    case KitChoice::Kind::allFactory:
        for (size_t i = 0; i < kits.size(); ++i)
            planned.emplace_back(factory(i));
        break;
    case KitChoice::Kind::factory: {
        // Case and outer spaces in the option don't matter: " long boom " finds "Long Boom".
        for (size_t i = 0; i < kits.size(); ++i)
            if (kits[i].name.equalsIgnoreCase(options.kit.name.trim()))
                planned.emplace_back(factory(i));
        if (planned.empty()) {
            juce::StringArray names;
            for (const auto& kit : kits)
                names.add("\"" + kit.name + "\"");
            error = "no factory kit is named \"" + options.kit.name + "\" (" + names.joinIntoString(", ") + ", or all)";
        }
        break;
    }
    case KitChoice::Kind::folder: {
        const auto& folder = options.kit.folder;
        if (!folder.isDirectory()) {
            error = folder.getFullPathName() + ": no such folder";
            return {};
        }
        juce::StringArray files;
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + kKitExtension))
            files.add(file.getFileName());
        // The order a folder lists its files in is not fixed, so they are sorted by name; the
        // renders follow this order.
        sortNatural(files);
        for (const auto& fileName : files) {
            const auto file = folder.getChildFile(fileName);
            juce::MemoryBlock bytes;
            PlannedKit kit{KitSource::user, file.getFileNameWithoutExtension(), {}};
            // Returning an empty list also drops the kits read so far, so a run never goes ahead
            // with part of a folder.
            if (!readFileUpTo(file, KitLibrary::kMaxKitFileBytes, bytes)) {
                error = file.getFullPathName() + ": Can't read the file";
                return {};
            }
            // kitFromText gets a copy of the name: whatever it does with it, the kit keeps the
            // name of its file, which the output names are built from.
            auto name = kit.name;
            const auto message = kitFromText(host, textFromBytes(bytes).value_or(juce::String()), kit.values, name);
            if (message.isNotEmpty()) {
                error = file.getFullPathName() + ": " + message;
                return {};
            }
            planned.emplace_back(std::move(kit));
        }
        if (planned.empty())
            error = folder.getFullPathName() + " holds no " + kKitExtension + " files";
        break;
    }
    }
    return planned;
}

// The voices that play: a lane or, with automatic fills, a fill lane with
// steps, and not muted or left out by solos.
uint16_t playingVoices(KorvoProcessor& processor) {
    const auto pattern = processor.copyPattern();
    unsigned silent = processor.muteMask();
    // Any solo silences all voices outside the solo mask on top of the mutes, so a voice both
    // soloed and muted stays silent. With solos 0b0100, no mutes and steps in voices 0 to 2,
    // playing becomes 0b0111 and the result is 0b0100.
    if (pattern.solos != 0)
        silent |= ~static_cast<unsigned>(pattern.solos);
    unsigned playing = 0;
    for (int v = 0; v < korvo::kNumVoices; ++v) {
        const auto u = static_cast<size_t>(v);
        if (pattern.lane[u] != 0 || (pattern.fillEvery > 0 && pattern.fill[u] != 0))
            playing |= 1u << v;
    }
    return static_cast<uint16_t>(playing & ~silent & 0xFFFFu);
}

// Renders of one run differ in kit or tempo, so both are in the name to keep their files apart in
// a shared folder.
juce::String renderName(const std::optional<PlannedKit>& kit, int bars, double tempo) {
    const auto start = kit ? kit->name : juce::String(kProductName) + " loop";
    return start + " " + juce::String(bars) + (bars == 1 ? " bar " : " bars ") + bpmText(tempo) + " BPM";
}

} // namespace

RenderPlan planRenders(const RenderOptions& options, KorvoProcessor& sound) {
    RenderPlan plan;
    const auto kits = plannedKits(options, sound, plan.error);
    if (plan.error.isNotEmpty())
        return plan;
    std::vector<double> tempos = options.tempos;
    if (tempos.empty())
        tempos.push_back(sound.patternSnapshot().tempo);
    // Worked out once for the whole plan: kit and tempo have no part in which lanes hold steps, so
    // all renders get the same stems.
    plan.stemVoices = playingVoices(sound);
    const auto extension = loopFormatExtension(options.format);
    // Three kits at two tempos make six renders, with both tempos of the first kit first.
    for (const auto& kit : kits) {
        for (const double tempo : tempos) {
            PlannedRender render;
            render.name = renderName(kit, options.bars, tempo);
            render.tempo = tempo;
            render.kit = kit;
            // A named output file wins over the output folder. With neither, the file stays unset,
            // which is how later steps know there is no mix file to write.
            if (options.output != juce::File())
                render.file = options.output;
            else if (options.outputFolder != juce::File())
                render.file = options.outputFolder.getChildFile(render.name + extension);
            // Stem file names don't contain the kit or tempo, so the renders of a batch would
            // overwrite each other's stems in one folder. This goes by the options, not by the
            // number of renders: a kit folder that holds a single kit still gets a subfolder.
            if (options.stemFolder != juce::File())
                render.stemFolder =
                    options.isBatch() ? options.stemFolder.getChildFile(render.name) : options.stemFolder;
            plan.renders.push_back(std::move(render));
        }
    }
    return plan;
}

juce::String existingFileMessage(const RenderPlan& plan, const RenderOptions& options) {
    if (options.force)
        return {};
    // exists() is also true for a directory, so a folder with the wanted name counts as a clash.
    auto exists = [](const juce::File& file) {
        return file.exists() ? file.getFullPathName() + " exists; add --force to replace it" : juce::String();
    };
    // These names have to match what the render writes, which is given the same stemVoices and
    // extension; if the two drift apart, this check misses files.
    const auto stems = loopStemNames(plan.stemVoices);
    const auto extension = loopFormatExtension(options.format);
    for (const auto& render : plan.renders) {
        if (options.outputFolder != juce::File())
            if (auto message = exists(render.file); message.isNotEmpty())
                return message;
        if (render.stemFolder == juce::File())
            continue;
        for (const auto& name : stems)
            if (auto message = exists(render.stemFolder.getChildFile(name + extension)); message.isNotEmpty())
                return message;
    }
    return {};
}

} // namespace halden
