// korvo-render's command line: any arguments either give options the render
// can use, which read back the same when written out as arguments again, or
// are refused with a message.
#include "LoopRender.h"
#include "NumberText.h"
#include "Pattern.h"
#include "RenderOptions.h"
#include "Song.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Compares every field exactly, doubles included, so a tempo or swing that loses a digit on its
// way through text counts as a different result. A field left out here would go unchecked by both
// comparisons in the fuzz target.
bool sameOptions(const halden::RenderOptions& a, const halden::RenderOptions& b) {
    // Sizes must match first, because the loop indexes b by a's length.
    if (a.lanes.size() != b.lanes.size())
        return false;
    for (size_t i = 0; i < a.lanes.size(); ++i)
        if (a.lanes[i].voice != b.lanes[i].voice || a.lanes[i].steps != b.lanes[i].steps ||
            a.lanes[i].length != b.lanes[i].length || a.lanes[i].rate != b.lanes[i].rate)
            return false;
    return a.help == b.help && a.version == b.version && a.standardOutput == b.standardOutput && a.output == b.output &&
           a.outputFolder == b.outputFolder && a.stemFolder == b.stemFolder && a.preset == b.preset &&
           a.tempos == b.tempos && a.swing == b.swing && a.bars == b.bars && a.sampleRate == b.sampleRate &&
           a.threads == b.threads && a.format == b.format && a.jobs == b.jobs && a.force == b.force &&
           a.kit.kind == b.kit.kind && a.kit.name == b.kit.name && a.kit.folder == b.kit.folder &&
           a.barsGiven == b.barsGiven && a.pattern == b.pattern && a.song == b.song;
}

bool isUsable(const halden::RenderOptions& o) {
    // Standard output and a named file are two forms of the same single destination, so they
    // exclude each other. An output folder or a stem folder can stand in for it, but one
    // destination of some kind is required.
    const bool toFile = o.standardOutput || o.output != juce::File();
    if (o.standardOutput && o.output != juce::File())
        return false;
    if (!toFile && o.outputFolder == juce::File() && o.stemFolder == juce::File())
        return false;
    if (o.output.isDirectory() || (toFile && (o.outputFolder != juce::File() || o.isBatch())))
        return false;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // tempo and sample rate checks use the same form.
    if (o.swing && !(*o.swing >= 0.5 && *o.swing <= 0.75))
        return false;
    for (size_t i = 0; i < o.tempos.size(); ++i) {
        if (!(o.tempos[i] >= 30.0 && o.tempos[i] <= 300.0))
            return false;
        for (size_t j = 0; j < i; ++j)
            if (o.tempos[j] == o.tempos[i])
                return false;
    }
    if (o.jobs < 0 || o.jobs > 64)
        return false;
    if (o.kit.kind == halden::KitChoice::Kind::factory && o.kit.name.trim().isEmpty())
        return false;
    // Both sides are truth values: equal means a folder kit without a folder, or a folder set for
    // another kind of kit.
    if ((o.kit.kind == halden::KitChoice::Kind::folder) == (o.kit.folder == juce::File()))
        return false;
    if (o.bars < halden::kLoopMinBars || o.bars > halden::kLoopMaxToolBars || o.threads < 0 || o.threads > 2)
        return false;
    if (!(o.sampleRate >= 8000.0 && o.sampleRate <= 192000.0))
        return false;
    // The pattern is an index from zero here. A song excludes both a pattern and an explicit bar
    // count, so this tests barsGiven rather than bars, which must be in range either way.
    if ((o.pattern && (*o.pattern < 0 || *o.pattern >= korvo::kPatterns)) || (o.song && (o.pattern || o.barsGiven)))
        return false;
    // One bit per voice already seen, to catch a voice given two lanes. The range test comes first
    // in the condition below, so the shift never gets a negative voice.
    uint32_t voices = 0;
    for (const auto& lane : o.lanes) {
        if (lane.voice < 0 || lane.voice >= korvo::kLanes || ((voices >> lane.voice) & 1) != 0)
            return false;
        voices |= 1u << lane.voice;
        if (lane.length < 1 || lane.length > korvo::kMaxSteps || lane.rate < 0 || lane.rate > 5)
            return false;
        // No step may be set past the lane's length: steps 7 with length 3 shifts to 0 and passes,
        // with length 2 it leaves 1 and fails. A full-length lane skips the test, as shifting by
        // the whole width of the value is undefined.
        if (lane.length < korvo::kMaxSteps && (lane.steps >> lane.length) != 0)
            return false;
    }
    return true;
}

// The options as arguments that ask for them.
juce::StringArray argumentsFor(const halden::RenderOptions& o) {
    juce::StringArray args;
    if (o.standardOutput || o.output != juce::File())
        args.addArray({"--out", o.standardOutput ? juce::String("-") : o.output.getFullPathName()});
    if (o.outputFolder != juce::File())
        args.addArray({"--out-dir", o.outputFolder.getFullPathName()});
    if (o.stemFolder != juce::File())
        args.addArray({"--stems", o.stemFolder.getFullPathName()});
    if (o.preset == juce::File())
        args.add("--default-sound");
    else
        args.addArray({"--preset", o.preset.getFullPathName()});
    // Steps go out as hexadecimal, so voice 3 with steps 7, length 3 and rate 0 becomes "3:7:3:0".
    // Length and rate are always spelled out, leaving nothing to a default.
    for (const auto& lane : o.lanes)
        args.addArray({"--lane", juce::String(lane.voice) + ":" +
                                     juce::String::toHexString(static_cast<juce::int64>(lane.steps)) + ":" +
                                     juce::String(lane.length) + ":" + juce::String(lane.rate)});
    juce::StringArray tempos;
    for (const double tempo : o.tempos)
        tempos.add(halden::numberText(tempo));
    if (!tempos.isEmpty())
        args.addArray({"--bpm", tempos.joinIntoString(",")});
    switch (o.kit.kind) {
    case halden::KitChoice::Kind::own: break;
    case halden::KitChoice::Kind::factory: args.addArray({"--kit", o.kit.name}); break;
    case halden::KitChoice::Kind::allFactory: args.addArray({"--kit", "all"}); break;
    case halden::KitChoice::Kind::folder: args.addArray({"--kit-folder", o.kit.folder.getFullPathName()}); break;
    }
    // Indexed by the format's enum value, so the order here must follow the enum's.
    static const char* const formats[] = {"wav32f", "wav24", "wav16", "flac"};
    args.addArray({"--format", formats[static_cast<int>(o.format)]});
    // Zero is expressed by leaving the option out, and must come back as zero when reread; threads
    // work the same way.
    if (o.jobs != 0)
        args.addArray({"--jobs", juce::String(o.jobs)});
    if (o.force)
        args.add("--force");
    if (o.swing)
        args.addArray({"--swing", halden::numberText(*o.swing)});
    // Written only when it was given: otherwise the reread options would have barsGiven set and
    // differ, and a song would be combined with a bar count.
    if (o.barsGiven)
        args.addArray({"--bars", juce::String(o.bars)});
    // Counted from one on the command line, so index 0 is written as "1".
    if (o.pattern)
        args.addArray({"--pattern", juce::String(*o.pattern + 1)});
    if (o.song)
        args.add("--song");
    // Written as a whole number, so an accepted rate with a fraction would come back changed and
    // fail the comparison.
    args.addArray({"--rate", juce::String(static_cast<int>(o.sampleRate))});
    if (o.threads != 0)
        args.addArray({"--threads", juce::String(o.threads)});
    return args;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Arguments are separated by zero bytes, as the program receives them.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    // Running up to and including the size keeps empty words: empty input gives one, and a
    // trailing zero byte adds one at the end.
    for (size_t start = 0; start <= text.size();) {
        const auto end = std::min(text.find('\0', start), text.size());
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // These pointers reach into the strings of words, which must not grow or change from here on.
    std::vector<const char*> argv;
    for (const auto& word : words)
        argv.push_back(word.c_str());

    const auto parsed = halden::parseCommandLine(static_cast<int>(argv.size()), argv.data());
    const auto again = halden::parseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (parsed.error != again.error || !sameOptions(parsed.options, again.options))
        std::abort(); // the same arguments, another result
    // Refused arguments and requests for help or the version end here, after the repeat check,
    // since their options need not describe a usable render.
    if (parsed.error.isNotEmpty() || parsed.options.help || parsed.options.version)
        return 0;
    if (!isUsable(parsed.options))
        std::abort(); // accepted options the render cannot use
    const auto reread = halden::parseRenderOptions(argumentsFor(parsed.options));
    if (reread.error.isNotEmpty() || !sameOptions(parsed.options, reread.options))
        std::abort(); // the options mean something else when written out
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("KORVO_FUZZ_SEEDS");
    if (folder == nullptr)
        return 0;
    const juce::File dir(folder);
    dir.createDirectory();
    // Seeds are written only into a folder without files, so an existing corpus is left as it is.
    if (dir.getNumberOfChildFiles(juce::File::findFiles) != 0)
        return 0;
    const auto seed = [&dir](const juce::String& name, const juce::StringArray& args) {
        juce::MemoryOutputStream out;
        for (int i = 0; i < args.size(); ++i) {
            // Zero bytes go between arguments, not after the last, which would read back as an
            // extra empty argument.
            if (i > 0)
                out.writeByte(0);
            out << args[i];
        }
        dir.getChildFile(name).replaceWithData(out.getData(), out.getDataSize());
    };
    seed("example", {"--default-sound", "--lane", "bd:1111", "--lane", "ch:4444", "--lane", "sd:1010", "--bpm", "120",
                     "--bars", "4", "--out", "loop.wav"});
    // The first lane sits at the upper limits, with all 64 steps set and rate 5; the second is
    // short, at rate 0.
    seed("preset", {"--preset", "a.kpreset", "--out", "b.wav", "--rate", "48000", "--threads", "2", "--swing", "0.62",
                    "--lane", "15:ffffffffffffffff:64:5", "--lane", "3:7:3:0"});
    seed("help", {"--bars", "2", "-h"});
    seed("batch", {"--default-sound", "--bpm", "90,120.5", "--kit", "all", "--out-dir", "loops", "--stems", "stems",
                   "--format", "flac", "--jobs", "3", "--force"});
    seed("kit-folder", {"--preset", "p.kpreset", "--kit-folder", "kits", "--stems", "s", "--format", "wav16"});
    return 0;
}
