/*
 * Turns the arguments of korvo-render into a RenderOptions, or into the one message that refuses
 * them, and holds the texts for --version and --help. The raw bytes are checked as UTF-8 first,
 * then one pass over the arguments fills the options, with small readers turning numbers, voices
 * and lanes into checked values. Rules that span several options are tested after that pass, so
 * the order in which they are typed doesn't matter to them. The first problem met ends the
 * parsing. Options beside a non-empty error are only filled up to that point, so the error has to
 * be looked at first.
 */
#include "RenderOptions.h"

#include "LoopRender.h"
#include "NumberText.h"
#include "Pattern.h"
#include "ProductIdentity.h"
#include "Song.h"
#include "TextBytes.h"
#include "Voices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace halden {

namespace {

// These limits are spelled out again as digits in the refusing messages and in the help text,
// which have to change with them.
constexpr int kLowestRate = 8000;
constexpr int kMostJobs = 64;
constexpr int kHighestRate = 192000;

// A whole decimal number and nothing else.
std::optional<int> readWhole(const juce::String& text) {
    // Nine digits are the most taken because 999999999 still fits an int, while ten could overflow
    // it. Signs and decimal points fail the digit test, so a result is never negative and callers
    // that allow 0 need only an upper bound. Blanks around the number are dropped: " 12 " gives
    // 12, but "+12" and "1 2" give nothing.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > 9 || !trimmed.containsOnly("0123456789"))
        return std::nullopt;
    return trimmed.getIntValue();
}

// Takes a lane index or a voice id. Text that reads as a whole number is settled as an index, so
// one that is too high gives nothing instead of being tried as an id.
std::optional<int> readVoice(const juce::String& text) {
    if (const auto index = readWhole(text))
        return *index < korvo::kLanes ? index : std::nullopt;
    // The position in the id table is the voice index, so the order of that table decides which
    // lane an id selects. Case is ignored: "BD" and "bd" are the same voice.
    for (size_t v = 0; v < korvo::kVoiceIds.size(); ++v)
        if (text.equalsIgnoreCase(juce::String(korvo::kVoiceIds[v].data(), korvo::kVoiceIds[v].size())))
            return static_cast<int>(v);
    return std::nullopt;
}

// "VOICE:STEPS[:LENGTH[:RATE]]"
std::optional<LaneOption> readLane(const juce::String& text, juce::String& error) {
    // Empty fields are kept as tokens, so "bd:" splits into two fields and is refused further down
    // for its empty steps, not for its field count.
    const auto fields = juce::StringArray::fromTokens(text, ":", "");
    if (fields.size() < 2 || fields.size() > 4) {
        error = "--lane wants VOICE:STEPS[:LENGTH[:RATE]], not \"" + text + "\"";
        return std::nullopt;
    }
    // Starts from the defaults of LaneOption, so fields left out keep length 16 and rate 3.
    LaneOption lane;
    const auto voice = readVoice(fields[0]);
    if (!voice) {
        error = "unknown voice \"" + fields[0] +
                "\" (use 0..15 or bd, sd, lt, mt, ht, lc, mc, hc, rs, cl, ma, cp, cb, "
                "ch, oh, cy)";
        return std::nullopt;
    }
    lane.voice = *voice;
    const auto& steps = fields[1];
    if (steps.isEmpty() || steps.length() > 16 || !steps.containsOnly("0123456789abcdefABCDEF")) {
        error = "lane steps must be 1 to 16 hexadecimal digits (bit s = step s), not \"" + steps + "\"";
        return std::nullopt;
    }
    // Sixteen digits fill all 64 bits, and the unsigned type matters: the shift in the length
    // check below then brings in zeros even when the top bit is set.
    lane.steps = static_cast<uint64_t>(steps.getHexValue64());
    if (fields.size() >= 3) {
        const auto length = readWhole(fields[2]);
        if (!length || *length < 1 || *length > korvo::kMaxSteps) {
            error = "lane length must be a whole number from 1 to 64, not \"" + fields[2] + "\"";
            return std::nullopt;
        }
        lane.length = *length;
    }
    if (fields.size() >= 4) {
        const auto rate = readWhole(fields[3]);
        // Rate 0 is valid, and readWhole gives no negative numbers, so the upper bound is enough.
        if (!rate || *rate > 5) {
            error = "lane rate must be 0 to 5, not \"" + fields[3] + "\"";
            return std::nullopt;
        }
        lane.rate = *rate;
    }
    // Shifting the mask right by the length leaves just the steps past the end. With the default
    // length 16, "1111" shifts to 0 and passes, while "11111" also sets bit 16, leaves 1 and is
    // refused; "bd:11111:17" makes room for it. The first condition keeps the shift below the
    // width of the mask, since shifting by the full width is undefined. It runs last because the
    // length may come from the third field.
    if (lane.length < korvo::kMaxSteps && (lane.steps >> lane.length) != 0) {
        error = "lane \"" + text + "\" has steps beyond its length of " + juce::String(lane.length);
        return std::nullopt;
    }
    return lane;
}

std::optional<double> readDecimal(const juce::String& text, double lowest, double highest) {
    // The finite test is needed on its own: a NaN compares false with both bounds and would
    // otherwise pass as in range. Both bounds are themselves accepted.
    const double value = readNumber(text);
    if (!std::isfinite(value) || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

} // namespace

ParsedOptions parseRenderOptions(const juce::StringArray& args) {
    ParsedOptions parsed;
    auto& o = parsed.options;
    // These two live only here, for the check after the loop. A run with the default sound is told
    // to the caller by a preset that stays unset.
    bool defaultSound = false;
    bool presetGiven = false;
    // Returns a copy of the result with the message set, so each refusal can be a single return
    // statement.
    auto fail = [&parsed](const juce::String& message) {
        parsed.error = message;
        return parsed;
    };

    for (int i = 0; i < args.size(); ++i) {
        const auto& name = args[i];
        // Returns at once, so later arguments go unread and the checks after the loop are skipped;
        // "--help" alone is thus accepted without a sound or an output. A bad argument before it
        // is still refused first.
        if (name == "-h" || name == "--help") {
            o.help = true;
            return parsed;
        }
        if (name == "--version") {
            o.version = true;
            return parsed;
        }
        if (name == "--default-sound") {
            defaultSound = true;
            continue;
        }
        if (name == "--force") {
            o.force = true;
            continue;
        }
        if (name == "--song") {
            o.song = true;
            continue;
        }
        // Must agree with the chain of branches below: a name missing here is refused as unknown
        // before its branch is reached, and a name without a branch would swallow its value
        // without effect.
        static const juce::StringArray withValue{"--out",    "--preset", "--lane",    "--bpm",        "--swing",
                                                 "--bars",   "--rate",   "--threads", "--out-dir",    "--stems",
                                                 "--format", "--jobs",   "--kit",     "--kit-folder", "--pattern"};
        if (!withValue.contains(name))
            return fail("unknown option \"" + name + "\"");
        if (i + 1 >= args.size())
            return fail(name + " needs a value");
        // Steps over the value so the loop doesn't read it as an option. It is taken whatever it
        // looks like, which lets the "-" of "--out -" through.
        const auto& value = args[++i];

        if (name == "--out") {
            if (value.isEmpty())
                return fail("--out needs a file name");
            // Both fields are set together, so a repeated --out leaves no trace of the earlier
            // one. Relative names are resolved against the current folder, while an absolute path
            // stays as given.
            o.standardOutput = value == "-";
            o.output = o.standardOutput ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile(value);
        } else if (name == "--preset") {
            if (value.isEmpty())
                return fail("--preset needs a file name");
            o.preset = juce::File::getCurrentWorkingDirectory().getChildFile(value);
            presetGiven = true;
        } else if (name == "--lane") {
            juce::String error;
            const auto lane = readLane(value, error);
            if (!lane)
                return fail(error);
            // Compares voice indexes, not the typed text, so a voice given once by number and once
            // by id is caught as well.
            for (const auto& earlier : o.lanes)
                if (earlier.voice == lane->voice)
                    return fail("voice " + juce::String(korvo::kVoiceIds[static_cast<size_t>(lane->voice)].data(), 2) +
                                " has two --lane options");
            o.lanes.push_back(*lane);
        } else if (name == "--out-dir" || name == "--stems" || name == "--kit-folder") {
            if (value.isEmpty())
                return fail(name + " needs a folder name");
            const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(value);
            // Only an existing file is refused here; a folder that doesn't exist yet passes.
            if (folder.existsAsFile())
                return fail(folder.getFullPathName() + " is a file, not a folder");
            if (name == "--out-dir")
                o.outputFolder = folder;
            else if (name == "--stems")
                o.stemFolder = folder;
            else {
                // A kind other than own doubles as the sign that a kit option came earlier, so
                // --kit and --kit-folder exclude each other and neither can be repeated.
                if (o.kit.kind != KitChoice::Kind::own)
                    return fail("give one --kit or --kit-folder");
                o.kit.kind = KitChoice::Kind::folder;
                o.kit.folder = folder;
            }
        } else if (name == "--kit") {
            if (o.kit.kind != KitChoice::Kind::own)
                return fail("give one --kit or --kit-folder");
            if (value.trim().isEmpty())
                return fail("--kit needs a factory kit's name, or all");
            // Only the exact lower-case "all" selects every factory kit; "All" is kept as the name
            // of a single kit. Names aren't looked up here.
            o.kit.kind = value == "all" ? KitChoice::Kind::allFactory : KitChoice::Kind::factory;
            o.kit.name = value;
        } else if (name == "--format") {
            const auto format = loopFormatNamed(value);
            if (!format)
                return fail("--format must be flac, wav16, wav24 or wav32f, not \"" + value + "\"");
            o.format = *format;
        } else if (name == "--jobs") {
            // The default 0, one job per core, can't be typed: it is had by leaving the option
            // out.
            const auto jobs = readWhole(value);
            if (!jobs || *jobs < 1 || *jobs > kMostJobs)
                return fail("--jobs must be a whole number from 1 to 64, not \"" + value + "\"");
            o.jobs = *jobs;
        } else if (name == "--bpm") {
            // Works as the test for a second --bpm because the list is filled only by this branch.
            if (!o.tempos.empty())
                return fail("give the tempos in one --bpm, separated by commas");
            for (const auto& item : juce::StringArray::fromTokens(value, ",", "")) {
                const auto tempo = readDecimal(item, 30.0, 300.0);
                if (!tempo)
                    return fail("--bpm must be a number from 30 to 300, not \"" + item + "\"");
                // Compares the numbers, so "120,120.0" is a repeat too. Renders are named for
                // their tempo, and equal ones would claim the same file name.
                if (std::find(o.tempos.begin(), o.tempos.end(), *tempo) != o.tempos.end())
                    return fail("--bpm lists " + item.trim() + " twice");
                o.tempos.push_back(*tempo);
            }
        } else if (name == "--swing") {
            o.swing = readDecimal(value, 0.5, 0.75);
            if (!o.swing)
                return fail("--swing must be a number from 0.5 to 0.75, not \"" + value + "\"");
        } else if (name == "--bars") {
            const auto bars = readWhole(value);
            if (!bars || *bars < kLoopMinBars || *bars > kLoopMaxToolBars)
                return fail("--bars must be a whole number from 1 to 64, not \"" + value + "\"");
            o.bars = *bars;
            // Lets the --song check tell a typed "--bars 1" from the default of 1.
            o.barsGiven = true;
        } else if (name == "--pattern") {
            const auto pattern = readWhole(value);
            if (!pattern || *pattern < 1 || *pattern > korvo::kPatterns)
                return fail("--pattern must be a whole number from 1 to 16, not \"" + value + "\"");
            // Typed numbers count from 1 and stored ones from 0: "16" becomes 15.
            o.pattern = *pattern - 1;
        } else if (name == "--threads") {
            const auto threads = readWhole(value);
            if (!threads || *threads < 1 || *threads > 2)
                return fail("--threads must be 1 or 2, not \"" + value + "\"");
            o.threads = *threads;
        } else if (name == "--rate") {
            const auto rate = readWhole(value);
            if (!rate || *rate < kLowestRate || *rate > kHighestRate)
                return fail("--rate must be a whole number of Hz from 8000 to 192000, not \"" + value + "\"");
            o.sampleRate = *rate;
        }
    }

    // Tests whether a pattern was given, not its value, so --pattern 1, stored as 0, conflicts
    // with --song as well.
    if (o.song && o.pattern)
        return fail("--song plays the song's own patterns: give either --song or --pattern, not both");
    if (o.song && o.barsGiven)
        return fail("--song renders the whole song: leave out --bars");
    // The two flags are equal when both or neither were given, and each case is refused with its
    // own message.
    if (presetGiven == defaultSound)
        return fail(presetGiven ? "give either --preset FILE or --default-sound, not both"
                                : "give --preset FILE or --default-sound");
    // True for a named file and for standard output, where the output file itself stays unset.
    const bool toFile = o.output != juce::File() || o.standardOutput;
    if (!toFile && o.outputFolder == juce::File() && o.stemFolder == juce::File())
        return fail("give the WAV file to write with --out FILE");
    if (toFile && o.outputFolder != juce::File())
        return fail("give either --out FILE or --out-dir FOLDER, not both");
    // A single render may still combine --out with --stems. A kit folder counts as a batch however
    // many kits it holds, since its contents aren't read here; "--bpm 90,120" counts through its
    // two tempos.
    if (toFile && o.isBatch())
        return fail("several renders are written with --out-dir FOLDER or --stems FOLDER, not --out");
    // An unset file is no directory, so runs to standard output or into folders pass this.
    if (o.output.isDirectory())
        return fail(o.output.getFullPathName() + " is a folder");
    return parsed;
}

// Each argument has to end in a zero byte, as those of main do. The first one that isn't UTF-8
// ends the parsing before any option is read.
ParsedOptions parseCommandLine(int count, const char* const* arguments) {
    juce::StringArray args;
    for (int i = 0; i < count; ++i) {
        // The framework's text writes broken UTF-8 past the end of its copy.
        const auto* bytes = arguments[i];
        if (!isStrictUtf8(bytes, std::strlen(bytes))) {
            ParsedOptions refused;
            // Names the argument by its position, counted from 1, because its bytes can't be shown
            // as text.
            refused.error = "argument " + juce::String(i + 1) + " is not valid UTF-8 text";
            return refused;
        }
        args.add(juce::String::fromUTF8(bytes));
    }
    return parseRenderOptions(args);
}

// The line break is part of the text.
juce::String renderVersion() { return juce::String("korvo-render ") + kProgramVersion + "\n"; }

// The ranges and defaults in this text are written by hand, so a change to the parser's limits or
// to the defaults in RenderOptions has to be repeated here. In the raw literal, backslashes and
// line breaks print as they stand, and a closing parenthesis directly followed by a double quote
// would end it early.
juce::String renderUsage() {
    return R"(Usage: korvo-render (--preset FILE | --default-sound) [options] --out FILE.wav
       korvo-render (--preset FILE | --default-sound) [options] (--out-dir FOLDER | --stems FOLDER)

Renders the seamless loop of a preset, or of the default sound, exactly as the
program's "Export loop" does: whole bars, with the tails that ring past the
loop end folded onto its beginning. Loops of up to 16 bars are the ones the
program exports; longer ones are made the same way. Several tempos or kits
make a batch: one loop for each kit at each tempo.

  --preset FILE         a preset file saved by Korvo: its sound and pattern
  --default-sound       the sound of a new Korvo, with an empty pattern
  --out FILE            the file to write (replaced if it exists; a device or
                        a named pipe is written into); "-" writes to standard
                        output, and the messages go to standard error
  --out-dir FOLDER      one file for each loop, named for its kit, length and
                        tempo ("Long Boom 4 bars 120 BPM.wav"); made if missing
  --stems FOLDER        also each voice that plays on its own ("01 Bass
                        drum.wav" ...: its strip, drive and pan, without the
                        shared effects), "reverb" and "delay" (the effects'
                        returns) and "mix", all the same length; together the
                        stems add up to the mix when the master drive and
                        compressor are off. A batch puts each loop's stems in
                        a folder of its own inside FOLDER
  --format F            wav32f (32-bit float, the default), wav24 or wav16
                        (integers, dithered), or flac (24-bit, dithered)
  --bars N              loop length in bars of four beats, 1 to 64 (default 1)
  --pattern N           pattern N of the preset's sixteen, 1 to 16 (default:
                        the one the preset had selected); --lane edits it
  --song                the preset's song from its first entry, its whole
                        length rounded up to whole bars, at most 64
  --rate HZ             sample rate, 8000 to 192000 (default 44100)
  --kit NAME            a factory kit by name, or "all" for every one of them
  --kit-folder FOLDER   every kit file (.kit) in the folder
  --jobs N              loops rendered side by side, 1 to 64 (default: one per
                        core); every file is the same to the bit either way
  --threads N           1 or 2 for a loop rendered alone (default 2 on a
                        machine with more than one core); the loop is the
                        same to the bit either way
  --force               replace files that --out-dir and --stems would
                        write; without it a run that would replace one is
                        refused before it renders anything
  --version             print the version and exit
  -h, --help            print this text and exit

Pattern options, applied on top of the preset or the default sound:
  --lane VOICE:STEPS[:LENGTH[:RATE]]
                        one voice's lane, repeatable (one per voice)
                        VOICE   0..15 or bd sd lt mt ht lc mc hc rs cl ma cp cb ch oh cy
                        STEPS   hexadecimal step mask, bit s = step s
                                (1111 = steps 0, 4, 8 and 12)
                        LENGTH  steps before the lane repeats, 1 to 64 (default 16)
                        RATE    0 quarters, 1 eighths, 2 eighth triplets,
                                3 sixteenths (default), 4 sixteenth triplets,
                                5 thirty-seconds
  --bpm N[,N...]        tempo, 30 to 300; several make a batch
  --swing N             swing, 0.5 (straight) to 0.75

Exit status: 0 written; 1 a render or a write failed (the others of a batch
still finish); 2 an option, the preset or a kit file was refused, or a file
would be replaced without --force, and nothing was written; 130 interrupted.

Examples:
  korvo-render --default-sound --lane bd:1111 --lane ch:4444 --lane sd:1010 \
               --bpm 120 --bars 4 --out loop.wav
  korvo-render --preset groove.korvopreset --kit all --bpm 90,120,140 \
               --bars 4 --format flac --out-dir loops --stems stems
)";
}

} // namespace halden
