/*
 * Checks the XML element that wraps Korvo's preset and sound files, and the extensions, filters
 * and default names of those files. makeFileHeader builds the element for a kind; checkFileHeader
 * parses a text and gives back either the root with an empty error or a null root with a message.
 * The refusal table fixes the order of the checks: tag, product and kind come before the format
 * number. The version attribute decides nothing.
 */
#include "FileHeader.h"
#include "FileNames.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

TEST(FileHeader, WritesTagAndAttributesInOrder) {
    const auto header = halden::makeFileHeader(halden::kSoundKind);
    // On a single line and without the XML declaration, one exact string fixes the order of the
    // attributes as well as their values.
    EXPECT_EQ(header->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
              "<HaldenWorks format=\"1\" product=\"Korvo\" kind=\"sound\" version=\"1.4.7\"/>");
    // The check is given the default layout, declaration included, rather than the compact text
    // compared above.
    const auto checked = halden::checkFileHeader(header->toString(), halden::kSoundKind);
    // Stops the test on a null root, because the last check reads through it.
    ASSERT_NE(checked.root, nullptr) << checked.error;
    EXPECT_EQ(checked.error, "");
    EXPECT_EQ(checked.root->getStringAttribute("kind"), "sound");
}

TEST(FileHeader, RefusesWithTheMessageOfTheKindBeingOpened) {
    struct Case {
        const char* text;
        const char* kind;
        const char* error;
    };
    // Format 2 counts as newer even with version 0.0.1, so the format number alone decides. A
    // format that is missing, zero, negative or not a number means a damaged file, and that
    // message names the kind too.
    const Case cases[] = {
        {"", "preset", "Not a Korvo preset"},
        {"not xml at all", "sound", "Not a Korvo sound"},
        // A file cut short.
        {"<HaldenWorks format=\"1\" product=\"Korvo\" kind=\"preset\"><KorvoState>", "preset", "Not a Korvo preset"},
        {"<Other format=\"1\" product=\"Korvo\" kind=\"preset\"/>", "preset", "Not a Korvo preset"},
        {"<haldenworks format=\"1\" product=\"Korvo\" kind=\"preset\"/>", "preset", "Not a Korvo preset"},
        {"<HaldenWorks format=\"1\" product=\"Other\" kind=\"preset\"/>", "preset", "Not a Korvo preset"},
        {"<HaldenWorks format=\"1\" kind=\"preset\"/>", "preset", "Not a Korvo preset"},
        {"<HaldenWorks format=\"1\" product=\"Korvo\"/>", "sound", "Not a Korvo sound"},
        // Kinds swapped: the message names the kind being opened.
        {"<HaldenWorks format=\"1\" product=\"Korvo\" kind=\"sound\"/>", "preset", "Not a Korvo preset"},
        {"<HaldenWorks format=\"1\" product=\"Korvo\" kind=\"preset\"/>", "sound", "Not a Korvo sound"},
        // The kind is checked before the format.
        {"<HaldenWorks format=\"2\" product=\"Korvo\" kind=\"sound\"/>", "preset", "Not a Korvo preset"},
        {"<HaldenWorks format=\"2\" product=\"Korvo\" kind=\"preset\" version=\"1.4.7\"/>", "preset",
         "Made by a newer Korvo"},
        {"<HaldenWorks format=\"2\" product=\"Korvo\" kind=\"preset\" version=\"0.0.1\"/>", "preset",
         "Made by a newer Korvo"},
        {"<HaldenWorks format=\"17\" product=\"Korvo\" kind=\"sound\"/>", "sound", "Made by a newer Korvo"},
        {"<HaldenWorks product=\"Korvo\" kind=\"preset\" version=\"1.4.7\"/>", "preset", "Damaged preset"},
        {"<HaldenWorks format=\"0\" product=\"Korvo\" kind=\"sound\"/>", "sound", "Damaged sound"},
        {"<HaldenWorks format=\"-1\" product=\"Korvo\" kind=\"sound\"/>", "sound", "Damaged sound"},
        {"<HaldenWorks format=\"one\" product=\"Korvo\" kind=\"preset\"/>", "preset", "Damaged preset"},
    };
    for (const auto& c : cases) {
        const auto checked = halden::checkFileHeader(c.text, c.kind);
        // A refusal has to show in both members: no root to read from, and the exact message.
        EXPECT_EQ(checked.root, nullptr) << c.text;
        EXPECT_EQ(checked.error, c.error) << c.text;
    }
}

TEST(FileHeader, AcceptsFormatOneWhateverTheVersionAndLayout) {
    // Version 9.9.9 or none at all, single quotes, tabs, blank lines, another attribute order and
    // a child element all leave a format 1 header valid.
    const char* accepted[] = {
        "<HaldenWorks format=\"1\" product=\"Korvo\" kind=\"preset\" version=\"9.9.9\"/>",
        "<HaldenWorks format=\"1\" product=\"Korvo\" kind=\"preset\"/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n  <HaldenWorks\n   kind = 'preset'\tproduct=\"Korvo\"\n"
        "   format=\"1\" >\n  <KorvoState/>\n</HaldenWorks>\n",
    };
    for (const char* text : accepted) {
        const auto checked = halden::checkFileHeader(text, halden::kPresetKind);
        EXPECT_NE(checked.root, nullptr) << text;
        EXPECT_EQ(checked.error, "") << text;
    }
}

TEST(FileNames, ExtensionsFiltersAndDefaultNames) {
    // The constants are C strings, so their characters are compared, not their addresses.
    EXPECT_STREQ(halden::kPresetExtension, ".korvopreset");
    EXPECT_STREQ(halden::kSoundExtension, ".korvosound");
    EXPECT_STREQ(halden::kPresetFilter, "*.korvopreset");
    EXPECT_STREQ(halden::kSoundFilter, "*.korvosound");
    EXPECT_EQ(halden::defaultPresetFileName(), "Korvo preset.korvopreset");
    EXPECT_EQ(halden::defaultSoundFileName("Bass Drum"), "Korvo Bass Drum.korvosound");
}

} // namespace
} // namespace halden
