#include "DragMidi.h"
#include "MidiFileTestSupport.h"
#include "ProcessorTestSupport.h"

namespace halden {
namespace {

using halden::test::makeStandalone;
using halden::test::NoteOn;
using halden::test::noteOnsOf;
using halden::test::readMidi;

juce::MemoryBlock contentOf(const juce::File& file) {
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

TEST(MidiDrag, RewritesOneFileThatGoesWithTheProcessor) {
    auto p = makeStandalone();
    korvo::Pattern pattern;
    pattern.lane[1] = 0b1;
    p->setPattern(pattern);

    const juce::File file(halden::writeDragMidi(*p));
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    EXPECT_EQ(file.getFileName(), "Korvo pattern.mid");
    const auto folder = file.getParentDirectory();
    EXPECT_TRUE(folder.getFileName().startsWith("Halden Works Korvo ")) << folder.getFullPathName();
    EXPECT_EQ(folder.getParentDirectory(), juce::File::getSpecialLocation(juce::File::tempDirectory));
    EXPECT_EQ(contentOf(file), halden::writePatternMidi(p->patternSnapshot(), halden::selectedNoteRule(*p)));
    EXPECT_EQ(noteOnsOf(*readMidi(contentOf(file)).getTrack(1)), (std::vector<NoteOn>{{0, 37, 110}}));

    // A later drag writes the pattern of its time, with the note map of its time.
    pattern.lane[1] = 0b11;
    p->setPattern(pattern);
    halden::test::setPlain(*p, "note_map", 1.0f);
    EXPECT_EQ(halden::writeDragMidi(*p), file.getFullPathName());
    EXPECT_EQ(noteOnsOf(*readMidi(contentOf(file)).getTrack(1)), (std::vector<NoteOn>{{0, 38, 110}, {24, 38, 110}}));
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);

    // Each processor has a folder of its own.
    auto other = makeStandalone();
    const juce::File otherFile(halden::writeDragMidi(*other));
    EXPECT_NE(otherFile.getParentDirectory(), folder);
    other.reset();
    EXPECT_FALSE(otherFile.getParentDirectory().exists());

    p.reset();
    EXPECT_FALSE(folder.exists());
}

TEST(MidiDrag, EmptyTextWhenTheFolderOrTheFileCannotBeWritten) {
    auto p = makeStandalone();
    const juce::File file(halden::writeDragMidi(*p));
    const auto folder = file.getParentDirectory();
    ASSERT_TRUE(file.existsAsFile());

    // The folder went away: the next drag makes it again.
    ASSERT_TRUE(folder.deleteRecursively());
    EXPECT_EQ(halden::writeDragMidi(*p), file.getFullPathName());
    EXPECT_TRUE(file.existsAsFile());

    // A folder with something in it where the file belongs.
    ASSERT_TRUE(file.deleteFile());
    ASSERT_TRUE(file.getChildFile("kept").create().wasOk());
    EXPECT_EQ(halden::writeDragMidi(*p), "");
    EXPECT_TRUE(file.isDirectory());

    // A plain file where the folder belongs.
    ASSERT_TRUE(folder.deleteRecursively());
    ASSERT_TRUE(folder.replaceWithText("in the way"));
    EXPECT_EQ(halden::writeDragMidi(*p), "");

    // The processor removes whatever is at its folder's place.
    p.reset();
    EXPECT_FALSE(folder.exists());
}

} // namespace
} // namespace halden
