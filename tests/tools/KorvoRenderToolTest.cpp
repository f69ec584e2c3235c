// korvo-render with preset files written by a real processor: the file it
// writes is the loop the processor itself renders, and refused presets give
// their message, exit code 2 and no file.
#include "FactoryKits.h"
#include "FileHeader.h"
#include "LoopRenderTestSupport.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

using namespace test;

// The build defines KORVO_RENDER_TOOL, which has to be a string literal for this array to take it.
constexpr char kTool[] = KORVO_RENDER_TOOL;

// The processor's state inside a preset file's header; `change` may alter
// the state element first.
juce::String presetText(KorvoProcessor& p, const std::function<void(juce::XmlElement&)>& change = {}) {
    // The state comes out as a binary block with the XML packed inside, so it is unpacked to an
    // element that `change` can edit before it is put under the header.
    juce::MemoryBlock state;
    p.getStateInformation(state);
    auto element = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    // The default `change` is an empty std::function, and calling that would throw.
    if (change)
        change(*element);
    auto root = halden::makeFileHeader(halden::kPresetKind);
    // The root takes ownership of the child, hence release(): keeping the unique_ptr as well would
    // delete the element twice.
    root->addChildElement(element.release());
    return root->toString();
}

// Gives a processor the same pattern and tempo that kToolPatternArgs gives the tool. The two must
// change together, or the loops compared below are no longer the same music.
void setToolPattern(KorvoProcessor& p) {
    setLane(p, 0, 0x1111);
    setLane(p, 1, 0x1010);
    p.setBpm(100.0);
}

// The lane names bd and sd are lanes 0 and 1 of setToolPattern, with the steps as the same
// hexadecimal masks without the 0x.
const juce::StringArray kToolPatternArgs{"--lane", "bd:1111", "--lane", "sd:1010", "--bpm", "100"};

TEST(KorvoRenderTool, RendersAPresetAsTheProcessorDoes) {
    TemporaryFolder temp;
    auto source = makeStandalone();
    setToolPattern(*source);
    // Sound settings that differ from the default, so that the last check here can tell this loop
    // from one with the default sound.
    setPlain(*source, "bd_decay", 127.0f);
    setPlain(*source, "bd_tune", 10.0f);
    setPlain(*source, "sd_snappy", 127.0f);
    ASSERT_TRUE(temp.file("kit.korvopreset").replaceWithText(presetText(*source)));

    juce::StringArray command{kTool,    "--preset", temp.file("kit.korvopreset").getFullPathName(),
                              "--bars", "2",        "--rate",
                              "48000",  "--out",    temp.file("preset.wav").getFullPathName()};
    command.addArray(kToolPatternArgs);
    const auto run = runCommand(command);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("Rendering 2 bars at 100 BPM, 48000 Hz: 100%")) << run.output;
    // 2 bars of 4 beats at 100 BPM are 8 × 0.6 s = 4.8 s, and 4.8 × 48000 = 230400 frames.
    EXPECT_TRUE(run.output.contains("preset.wav: 230400 frames, 4.800 s")) << run.output;

    // The job is made from the source alone, so the source must first be set to the rate the tool
    // was given with --rate.
    source->setRateAndBufferSizeDetails(48000.0, 512);
    auto job = halden::makeLoopRenderJob(*source, 2);
    ASSERT_TRUE(job.has_value());
    const auto expected = halden::renderLoopAudio(*job);
    ASSERT_TRUE(expected.has_value());
    const auto written = wavSamples(temp.file("preset.wav"));
    // This must stop the test on a short file, because the loop below reads up to this length
    // without checking the bounds itself.
    ASSERT_EQ(written.getNumSamples(), 230400);
    // Samples must be equal exactly, with no tolerance. They are counted first, so a wrong render
    // gives one failure and not up to 2 × 230400 of them.
    int differing = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 230400; ++i)
            differing += written.getSample(c, i) != expected->getSample(c, i) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // The file is read a second way as well, so the result does not rest on wavSamples alone.
    EXPECT_EQ(framesApart(soxSamples(temp.file("preset.wav")), *expected), 0);

    // The same pattern with the default sound is another loop.
    juce::StringArray plain{kTool,    "--default-sound", "--bars", "2",
                            "--rate", "48000",           "--out",  temp.file("plain.wav").getFullPathName()};
    plain.addArray(kToolPatternArgs);
    ASSERT_EQ(runCommand(plain).exitCode, 0);
    EXPECT_GT(framesApart(soxSamples(temp.file("plain.wav")), *expected), 1000);
}

// Loops rendered side by side, with their stems, are the files each loop
// rendered alone writes, byte for byte.
TEST(KorvoRenderTool, ABatchOnTwoJobsWritesWhatEachLoopAloneWrites) {
    TemporaryFolder temp;
    auto source = makeStandalone();
    setToolPattern(*source);
    setPlain(*source, "sd_rev", 100.0f);
    setPlain(*source, "bd_dly", 80.0f);
    ASSERT_TRUE(temp.file("kit.korvopreset").replaceWithText(presetText(*source)));
    // No --lane is passed here, so the steps come from the preset, while --bpm takes the place of
    // its tempo. Each run has its own folders for mixes and stems, which keeps the two runs from
    // overwriting each other.
    auto render = [&](const juce::String& folder, const juce::String& tempos, const juce::String& jobs) {
        return runCommand({kTool, "--preset", temp.file("kit.korvopreset").getFullPathName(), "--bars", "2", "--kit",
                           "all", "--bpm", tempos, "--jobs", jobs, "--format", "wav16", "--out-dir",
                           temp.file(folder).getFullPathName(), "--stems",
                           temp.file(folder + " stems").getFullPathName()});
    };
    const auto batch = render("batch", "95,140", "2");
    ASSERT_EQ(batch.exitCode, 0) << batch.output;
    // Only the 140 BPM loops are rendered alone. The comparison walks through this run's files, so
    // the batch's 95 BPM files are not looked at.
    const auto alone = render("alone", "140", "1");
    ASSERT_EQ(alone.exitCode, 0) << alone.output;

    int compared = 0;
    for (const auto& file : temp.file("alone").findChildFiles(juce::File::findFiles, true, "*")) {
        const auto twin = temp.file("batch").getChildFile(file.getFileName());
        // A twin that does not exist counts as different, so a file the batch failed to write is
        // caught here too.
        EXPECT_TRUE(file.hasIdenticalContentTo(twin)) << file.getFileName();
        ++compared;
    }
    // Stems lie one folder deeper than mixes, so a twin is found by its folder's name and its own.
    for (const auto& folder : temp.file("alone stems").findChildFiles(juce::File::findDirectories, false, "*")) {
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*")) {
            const auto twin =
                temp.file("batch stems").getChildFile(folder.getFileName()).getChildFile(file.getFileName());
            EXPECT_TRUE(file.hasIdenticalContentTo(twin)) << folder.getFileName() << "/" << file.getFileName();
            ++compared;
        }
    }
    // Every factory kit at 140 BPM: its mix, and its five stems (the mix, the
    // bass and snare drums, reverb and delay).
    const auto kits = static_cast<int>(halden::factoryKits().size());
    // Without this count, empty folders would pass, since the loops above would compare nothing.
    // With 10 kits, for example, it would have to be 60.
    EXPECT_EQ(compared, kits * 6);
}

TEST(KorvoRenderTool, RefusedPresets) {
    auto source = makeStandalone();
    const auto good = presetText(*source);
    struct Case {
        const char* name;
        juce::String content; // none: no file at all
        const char* message;
    };
    // The edited texts each change one thing in a good preset. Should a replace() find nothing to
    // replace, the preset stays good and the case fails on its exit code.
    const Case cases[] = {
        {"missing file", {}, "Can't read the file"},
        {"not XML", "just some text", "Not a Korvo preset"},
        {"a sound file", good.replace("kind=\"preset\"", "kind=\"sound\""), "Not a Korvo preset"},
        {"another product", good.replace("product=\"Korvo\"", "product=\"Other\""), "Not a Korvo preset"},
        {"a newer format", good.replace("format=\"1\"", "format=\"2\""), "Made by a newer Korvo"},
        {"no format", good.replace("format=\"1\"", "formats=\"1\""), "Damaged preset"},
        {"no processor element", "<HaldenWorks format=\"1\" product=\"Korvo\" kind=\"preset\" version=\"1.4.7\"/>",
         "Damaged preset"},
        {"another element", "<HaldenWorks format=\"1\" product=\"Korvo\" kind=\"preset\"><Other/></HaldenWorks>",
         "Damaged preset"},
        {"a value out of range",
         presetText(*source,
                    [](juce::XmlElement& state) {
                        // The edit is made in the state element before it becomes text, so the
                        // rest of the preset stays as the processor wrote it.
                        for (auto* param : state.getChildWithTagNameIterator("PARAM"))
                            if (param->getStringAttribute("id") == "bd_tune")
                                param->setAttribute("value", 500);
                    }),
         "Damaged preset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the missing file missing and an out.wav of one case out
        // of the next.
        TemporaryFolder temp;
        const auto preset = temp.file("in.korvopreset");
        if (c.content.isNotEmpty()) {
            ASSERT_TRUE(preset.replaceWithText(c.content));
        }
        const auto run = runCommand({kTool, "--preset", preset.getFullPathName(), "--lane", "bd:1", "--out",
                                     temp.file("out.wav").getFullPathName()});
        EXPECT_EQ(run.exitCode, 2);
        // The message must follow the preset's full path, which ties the refusal to this file and
        // not to another argument.
        EXPECT_TRUE(run.output.contains(preset.getFullPathName() + ": " + c.message)) << run.output;
        EXPECT_FALSE(temp.file("out.wav").exists());
    }
}

// The writes of a loop render of source at 48 kHz, and of the tool's file.
int samplesApart(KorvoProcessor& source, int bars, const juce::File& file) {
    // This changes the caller's processor, and it fits only files that the tool wrote with --rate
    // 48000.
    source.setRateAndBufferSizeDetails(48000.0, 512);
    auto job = halden::makeLoopRenderJob(source, bars);
    const auto expected = job ? halden::renderLoopAudio(*job) : std::nullopt;
    const auto written = wavSamples(file);
    // -1 stands for no job, no render or another length. Callers expect 0, so it fails them, and
    // the loop below never reads past the shorter buffer.
    if (!expected || written.getNumSamples() != expected->getNumSamples())
        return -1;
    int differing = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < written.getNumSamples(); ++i)
            differing += written.getSample(c, i) != expected->getSample(c, i) ? 1 : 0;
    return differing;
}

// A song of two one-bar patterns is the two-bar pattern that plays the same
// steps; a chosen pattern is that pattern alone.
TEST(KorvoRenderTool, RendersTheSongOrAChosenPattern) {
    TemporaryFolder temp;
    auto source = makeStandalone();
    setLane(*source, 0, 0x1111);
    // setLane writes to the selected pattern, so this selection must come before the snare lane is
    // set. Pattern 0 keeps only the bass drum, and pattern 2 gets only the snare.
    source->selectPattern(2);
    setLane(*source, 1, 0x1010);
    korvo::Song song;
    song.count = 2;
    // The first number of an entry is the pattern's index, counted from 0 as in selectPattern.
    song.entries[0] = {0, 1};
    song.entries[1] = {2, 1};
    source->setSong(song);
    // With pattern 0 selected again when the preset is saved, the --pattern run below cannot pass
    // just because the wanted pattern was left selected.
    source->selectPattern(0);
    ASSERT_TRUE(temp.file("song.korvopreset").replaceWithText(presetText(*source)));

    const auto preset = temp.file("song.korvopreset").getFullPathName();
    const auto songRun = runCommand(
        {kTool, "--preset", preset, "--song", "--rate", "48000", "--out", temp.file("song.wav").getFullPathName()});
    ASSERT_EQ(songRun.exitCode, 0) << songRun.output;
    EXPECT_TRUE(songRun.output.contains("Rendering 2 bars at 120 BPM")) << songRun.output;
    auto twoBars = makeStandalone();
    setLane(*twoBars, 0, 0x1111, 32);
    // The second bar starts at bit 16 of the mask: 0x1010 moved up by 16 bits is 0x10100000.
    setLane(*twoBars, 1, 0x10100000ull, 32);
    EXPECT_EQ(samplesApart(*twoBars, 2, temp.file("song.wav")), 0);

    // The tool counts patterns from 1, so --pattern 3 is the pattern at index 2.
    const auto patternRun = runCommand({kTool, "--preset", preset, "--pattern", "3", "--rate", "48000", "--out",
                                        temp.file("third.wav").getFullPathName()});
    ASSERT_EQ(patternRun.exitCode, 0) << patternRun.output;
    auto third = makeStandalone();
    setLane(*third, 1, 0x1010);
    EXPECT_EQ(samplesApart(*third, 1, temp.file("third.wav")), 0);
}

} // namespace
} // namespace halden
