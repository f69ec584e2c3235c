// Faults on disk with real files: every writer (kit, kit export, preset,
// sound, MIDI, WAV from the panel and WAV streamed as korvo-render writes it)
// on a full disk and in a read-only folder; a kit folder that vanishes
// between listing and loading; a save killed in the middle. In every case the
// old file stays whole, the failure is reported with its message, and no
// temporary file is left where it could be taken for a kit.
#include "DialogTestSupport.h"
#include "DiskFaultSupport.h"
#include "FileActions.h"
#include "KitFile.h"
#include "KitLibrary.h"
#include "KorvoProcessor.h"
#include "LoopRender.h"
#include "ProcessorTestSupport.h"
#include "UserFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace halden {
namespace {

using namespace test;

// The processor with every writer of the program, the kit folder on the disk
// under test and the remembered folder elsewhere.
struct Writers {
    explicit Writers(const juce::File& kits) : environment(halden::kKitsFolderVariable, kits.getFullPathName()) {
        p->setLane({0, 0x1111, 0, 16, 3});
    }

    // One save as the user makes it; the message the panel shows.
    juce::String kitSaveAs(const juce::String& name) { return runKits({"saveAs", name}, {}); }
    juce::String kitExport(const juce::File& target) { return runKits({"export"}, target); }
    juce::String fileAction(std::initializer_list<juce::var> args, const juce::File& target) {
        Replies replies;
        actions->run(juce::Array<juce::var>(args), replies.completion());
        pumpMessagesUntil([&] { return dialogs->isOpen() || replies.count() > 0; });
        if (dialogs->isOpen())
            dialogs->choose(target);
        return replies.msg();
    }
    // The loop written straight into its file, as korvo-render writes it.
    juce::String streamedWav(const juce::File& target) {
        auto job = halden::makeLoopRenderJob(*p, 1);
        if (!job)
            return "no job";
        job->target = target;
        std::optional<juce::String> message;
        halden::LoopRenderer renderer;
        renderer.start(std::move(*job), std::make_shared<std::atomic<bool>>(true),
                       [&message](halden::LoopRenderResult result) { message = result.message; });
        pumpMessagesUntil([&] { return message.has_value(); });
        return message.value_or("no answer");
    }

    juce::String runKits(std::initializer_list<juce::var> args, const juce::File& target) {
        Replies replies;
        library.run(juce::Array<juce::var>(args), replies.completion());
        if (kitDialogs->isOpen())
            kitDialogs->choose(target);
        return replies.msg();
    }

    ScopedEnvironment environment;
    TemporaryFolder elsewhere;
    std::unique_ptr<KorvoProcessor> p = makeStandalone();
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
    std::shared_ptr<ScriptedFileDialogs> kitDialogs = std::make_shared<ScriptedFileDialogs>();
    std::unique_ptr<halden::FileActions> actions = std::make_unique<halden::FileActions>(
        *p, dialogs, halden::RememberedFolder(elsewhere.file("Files.settings"), elsewhere.folder()));
    halden::KitLibrary library{*p, p->kitState(), kitDialogs, elsewhere.folder()};
};

struct Writer {
    const char* what;
    const char* fileName;
    juce::String (*save)(Writers&, const juce::File&);
    const char* saved; // the start of the message of a save that worked
    const char* failed;
};

const Writer kWriters[] = {
    {"kit", "Fault.kit", [](Writers& w, const juce::File&) { return w.kitSaveAs("Fault"); }, "Saved Fault",
     "Can't write the kit"},
    {"kit export", "Export.kit", [](Writers& w, const juce::File& f) { return w.kitExport(f); }, "Exported",
     "Can't write the file"},
    {"preset", "Fault.korvopreset", [](Writers& w, const juce::File& f) { return w.fileAction({"presetSave"}, f); },
     "Saved", "Can't write the file"},
    {"sound", "Fault.korvosound",
     [](Writers& w, const juce::File& f) {
         return w.fileAction({"soundSave", 0}, f);
     },
     "Saved", "Can't write the file"},
    {"MIDI", "Fault.mid", [](Writers& w, const juce::File& f) { return w.fileAction({"midiExport"}, f); }, "Saved",
     "Can't write the file"},
    {"WAV from the panel", "Fault.wav",
     [](Writers& w, const juce::File& f) {
         return w.fileAction({"wav", 1}, f);
     },
     "Saved", "Can't write the file"},
    {"WAV streamed", "Streamed.wav", [](Writers& w, const juce::File& f) { return w.streamedWav(f); }, "",
     "Can't write the file"},
};

const juce::MemoryBlock kOldBytes("old file\n", 9);

enum class Fault { fullDisk, readOnlyFolder };

void expectFailureKeepsTheOldFile(Fault fault) {
    for (const auto& writer : kWriters) {
        SCOPED_TRACE(writer.what);
        FaultyDisk disk;
        Writers writers(disk.folder());
        const auto target = disk.file(writer.fileName);
        ASSERT_TRUE(target.replaceWithData(kOldBytes.getData(), kOldBytes.getSize()));
        if (!(fault == Fault::fullDisk ? disk.fill() : disk.makeReadOnly()))
            GTEST_SKIP() << disk.reason();
        const auto before = disk.names();

        EXPECT_EQ(writer.save(writers, target), writer.failed);
        EXPECT_EQ(bytesIn(target), kOldBytes);
        EXPECT_EQ(disk.names(), before); // no temporary file left
        if (juce::String(writer.fileName) == "Fault.kit") {
            EXPECT_EQ(writers.library.listUserKits(), juce::StringArray({"Fault"}));
        }
    }
}

TEST(DiskFaults, EveryWriterOnAFullDiskReportsTheFailureAndKeepsTheOldFile) {
    expectFailureKeepsTheOldFile(Fault::fullDisk);
}

TEST(DiskFaults, EveryWriterInAReadOnlyFolderReportsTheFailureAndKeepsTheOldFile) {
    expectFailureKeepsTheOldFile(Fault::readOnlyFolder);
}

// The same writers on a disk with room: the fault tests above are not
// passing because nothing can be written there.
TEST(DiskFaults, EveryWriterWritesWhereThereIsRoom) {
    FaultyDisk disk;
    for (const auto& writer : kWriters) {
        SCOPED_TRACE(writer.what);
        Writers writers(disk.folder());
        const auto target = disk.file(writer.fileName);
        ASSERT_TRUE(target.replaceWithData(kOldBytes.getData(), kOldBytes.getSize()));
        EXPECT_TRUE(writer.save(writers, target).startsWith(writer.saved));
        EXPECT_GT(target.getSize(), static_cast<juce::int64>(kOldBytes.getSize()));
    }
}

// The kit folder goes away (or a file takes its place) after the panel
// listed its kits: loading one is refused with its message and changes
// nothing; the library keeps working.
TEST(DiskFaults, AKitFolderThatVanishesBetweenListingAndLoading) {
    TemporaryFolder temp;
    const auto kits = temp.file("Kits");
    for (const bool replacedByAFile : {false, true}) {
        SCOPED_TRACE(replacedByAFile ? "a file in its place" : "gone");
        Writers writers(kits);
        ASSERT_EQ(writers.kitSaveAs("Deep"), "Saved Deep to Your kits");
        ASSERT_EQ(writers.kitSaveAs("Wide"), "Saved Wide to Your kits");
        writers.p->kitState().resetToFirstFactoryKit();
        ASSERT_EQ(writers.library.listUserKits(), juce::StringArray({"Deep", "Wide"}));
        juce::MemoryBlock before;
        writers.p->getStateInformation(before);

        ASSERT_TRUE(kits.deleteRecursively());
        if (replacedByAFile) {
            ASSERT_TRUE(kits.replaceWithText("not a folder"));
        }
        EXPECT_EQ(writers.library.loadKit(halden::KitSource::user, "Deep"), "Can't read Deep");
        juce::MemoryBlock after;
        writers.p->getStateInformation(after);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(writers.library.listUserKits().isEmpty());

        // A save makes the folder again, unless a file is in its way.
        EXPECT_EQ(writers.kitSaveAs("Again"), replacedByAFile ? "Can't write the kit" : "Saved Again to Your kits");
        EXPECT_EQ(writers.library.listUserKits().size(), replacedByAFile ? 0 : 1);
        kits.deleteRecursively();
        kits.deleteFile();
    }
}

// Waits until the condition holds, for at most the given time.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs && !done(); waited += 5)
        juce::Thread::sleep(5);
    return done();
}

juce::StringArray hiddenEntries(const juce::File& folder) {
    juce::StringArray hidden;
    for (const auto& entry : folder.findChildFiles(juce::File::findFiles, false, "*"))
        if (entry.getFileName().startsWithChar('.'))
            hidden.add(entry.getFileName());
    return hidden;
}

// korvo-render killed while it writes a long loop: the old file stays whole;
// what the killed process left is its hidden temporary file.
TEST(DiskFaults, KorvoRenderKilledWhileWritingKeepsTheOldFile) {
    TemporaryFolder temp;
    const auto target = temp.file("loop.wav");
    ASSERT_TRUE(target.replaceWithData(kOldBytes.getData(), kOldBytes.getSize()));
    const auto output = target.getFullPathName().toStdString();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execl(KORVO_RENDER_TOOL, KORVO_RENDER_TOOL, "--default-sound", "--lane", "bd:1111", "--bars", "32", "--rate",
                "192000", "--out", output.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Killed once its temporary file holds a few megabytes.
    const bool writing = waitFor(
        [&] {
            for (const auto& name : hiddenEntries(temp.folder()))
                if (temp.file(name).getSize() > 4000000)
                    return true;
            return false;
        },
        300000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(writing) << "korvo-render never wrote its temporary file";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(bytesIn(target), kOldBytes);
    EXPECT_EQ(temp.names().size(), 2); // the old file and one hidden temporary file
    EXPECT_EQ(hiddenEntries(temp.folder()).size(), 1);
}

// A batch of korvo-render into a disk that fills on the way: every file it
// reports written is whole, every loop that did not fit is reported by name
// and left no file, and the exit status says that some failed.
TEST(DiskFaults, ABatchIntoADiskThatFillsKeepsWholeFilesAndReportsTheRest) {
    FaultyDisk disk("3m");
    if (!disk.fill())
        GTEST_SKIP() << disk.reason();
    disk.file("filler").deleteFile();
    const juce::StringArray tempos{"60", "75", "90", "105", "120", "150", "180"};
    const auto run =
        runCommand({KORVO_RENDER_TOOL, "--default-sound", "--lane", "bd:1111", "--lane", "ch:5555", "--bpm",
                    tempos.joinIntoString(","), "--jobs", "2", "--out-dir", disk.folder().getFullPathName()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    int written = 0, failed = 0;
    for (const auto& tempo : tempos) {
        SCOPED_TRACE(tempo);
        const auto file = disk.file("Korvo loop 1 bar " + tempo + " BPM.wav");
        const auto frames = halden::loopFrames(1, tempo.getDoubleValue(), 44100.0);
        if (run.output.contains(file.getFullPathName() + ": Can't write the file")) {
            ++failed;
            EXPECT_FALSE(file.exists());
        } else {
            ++written;
            EXPECT_TRUE(
                run.output.contains("Wrote " + file.getFullPathName() + ": " + juce::String(frames) + " frames"))
                << run.output;
            EXPECT_EQ(soxInfo(file).samples, juce::String(frames));
        }
    }
    EXPECT_GT(written, 0);
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(run.output.contains(juce::String(failed) + " of 7 renders failed")) << run.output;
    EXPECT_EQ(disk.names().size(), written); // and no temporary file
}

// A process saving the same kit again and again, killed at moments spread
// over the saves: the kit is always one whole version, it loads, and the
// library lists it once whatever temporary files the kills left.
TEST(DiskFaults, AKitSaveKilledAtAnyMomentLeavesOneWholeKit) {
    TemporaryFolder temp;
    const auto kits = temp.file("Kits");
    Writers writers(kits);
    ASSERT_EQ(writers.kitSaveAs("Fault"), "Saved Fault to Your kits");
    const auto file = kits.getChildFile("Fault.kit");
    const auto ids = writers.p->kitParameterIds();
    std::vector<std::vector<float>> versions;
    for (const float tune : {3.0f, 9.0f}) {
        auto values = writers.p->kitState().currentValues();
        values[static_cast<size_t>(ids.indexOf("bd_tune"))] = tune;
        versions.push_back(values);
    }
    const juce::StringArray texts{file.loadFileAsString(), halden::kitToText(*writers.p, "Fault", versions[0]),
                                  halden::kitToText(*writers.p, "Fault", versions[1])};

    for (const int delayMs : {1, 3, 7, 13, 29, 61}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (size_t i = 0;; ++i)
                writers.library.saveKitFile("Fault", versions[i % 2]);
        }
        juce::Thread::sleep(delayMs);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));

        EXPECT_TRUE(texts.contains(file.loadFileAsString())) << delayMs;
        EXPECT_EQ(writers.library.listUserKits(), juce::StringArray({"Fault"})) << delayMs;
        EXPECT_EQ(writers.library.loadKit(halden::KitSource::user, "Fault"), "Loaded Fault") << delayMs;
    }
}

} // namespace
} // namespace halden
