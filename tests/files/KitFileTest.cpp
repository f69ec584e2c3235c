/*
 * Checks the text form of a kit: kitToText writes a name and the kit parameter values as JSON, and
 * kitFromText reads such a text, or a Korvo preset in XML, back into values and a name. The reader
 * reports through its returned message, which is empty on success. It starts from the default
 * values and replaces those it finds usable entries for, so a refused text yields plain defaults.
 * The caller's name stays unless the text brings a usable one. Values go by position, in the order
 * of kitParameterIds, which is why the tests look up an index by ID.
 */
#include "KitFile.h"
#include "FactoryKits.h"
#include "FileHeader.h"
#include "KitTestSupport.h"
#include "KorvoProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

using halden::test::kitDefaults;
using halden::test::kitValues;
using halden::test::setPlain;

// Turns a parameter ID into its position in a value vector. The ID has to be one of the kit
// parameters: indexOf gives -1 for others, such as mute_bd, and that is no usable index.
size_t kitIndex(KorvoProcessor& p, const char* id) {
    const int i = p.kitParameterIds().indexOf(id);
    EXPECT_GE(i, 0) << id;
    return static_cast<size_t>(i);
}

// Takes the inside of the params object without its braces, so an empty string gives a valid kit
// with no entries.
juce::String kitJson(const juce::String& params) {
    return "{\"format\": \"halden-kit\", \"version\": 1, \"product\": \"Korvo\", \"params\": {" + params + "}}";
}

// Wraps a state element in a valid preset header. The declaration and the CRLF after it put the
// root element on the second line, so the reader must cope with both.
juce::String presetXml(const juce::String& state) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<HaldenWorks format=\"1\" product=\"Korvo\" "
           "kind=\"preset\" version=\"1.4.7\">" +
           state + "</HaldenWorks>";
}

TEST(KitFile, WritesTheDefaultSoundLineByLine) {
    KorvoProcessor p;
    // The name is sanitised on writing: the outer spaces and leading dots go and the colon becomes
    // a hyphen, which gives My-Kit below.
    const auto text = halden::kitToText(p, "  ..My:Kit  ", kitValues(p));

    EXPECT_TRUE(text.startsWith("{\n"
                                "  \"format\": \"halden-kit\",\n"
                                "  \"version\": 1,\n"
                                "  \"product\": \"Korvo\",\n"
                                "  \"name\": \"My-Kit\",\n"
                                "  \"params\": {\n"
                                "    \"bd_tune\": 64,\n"
                                "    \"bd_attack\": 24,\n"
                                "    \"bd_decay\": 87,\n"))
        << text;
    EXPECT_TRUE(text.endsWith("    \"cy_pan\": 64,\n"
                              "    \"dly_pp\": 0\n"
                              "  }\n"
                              "}\n"))
        << text;
    EXPECT_FALSE(text.containsChar('\r'));

    // One line per entry, in kit order, every value a plain integer.
    juce::StringArray lines;
    // No quote characters are given, so the quotes in the text do not affect the splitting. The
    // final newline yields one last, empty token.
    lines.addTokens(text, "\n", "");
    const auto ids = p.kitParameterIds();
    const auto defaults = kitDefaults(p);
    // Six lines come before the entries (the opening brace, format, version, product, name and
    // params), then 148 entries, then two closing braces and the empty token: 157 in all.
    ASSERT_EQ(lines.size(), 6 + 148 + 3);
    for (int i = 0; i < ids.size(); ++i) {
        // The comma follows every entry but the last, as JSON allows none before a closing brace.
        const auto expected = "    \"" + ids[i] +
                              "\": " + juce::String(juce::roundToInt(defaults[static_cast<size_t>(i)])) +
                              (i + 1 < ids.size() ? "," : "");
        EXPECT_EQ(lines[6 + i], expected);
    }
    EXPECT_EQ(lines[6 + 148], "  }");
    EXPECT_EQ(lines[6 + 149], "}");
    EXPECT_EQ(lines[6 + 150], "");
}

TEST(KitFile, WritesNumbersNamesAndEntryCounts) {
    KorvoProcessor p;
    // Whole numbers are written without a decimal point, others with exactly three decimals, so
    // 0.1234 is cut to 0.123. Negative zero must lose its sign. A single value lands under
    // bd_tune, the first kit parameter, and being the last entry too it is followed by a newline,
    // not a comma.
    const std::pair<float, const char*> numbers[] = {{12.5f, "12.500"}, {-0.5f, "-0.500"}, {0.1234f, "0.123"},
                                                     {-3.0f, "-3"},     {127.0f, "127"},   {-0.0f, "0"}};
    for (const auto& [value, written] : numbers)
        EXPECT_TRUE(halden::kitToText(p, "K", {value}).contains("\n    \"bd_tune\": " + juce::String(written) + "\n"))
            << written;

    // With no entries the params object still closes on its own line.
    EXPECT_TRUE(halden::kitToText(p, "K", {}).endsWith("\"params\": {\n  }\n}\n"));
    // Surplus values are not written.
    const auto surplus = halden::kitToText(p, "K", std::vector<float>(200, 1.0f));
    // Counts the entries by the text that removing their line starts takes away. The pattern is a
    // newline, four spaces and a quote, 6 characters, so 148 entries make 888. The header lines
    // are indented by two spaces and do not match.
    EXPECT_EQ(surplus.length() - surplus.replace("\n    \"", "").length(), 148 * 6);

    // Characters beyond ASCII stay as they are; a name that sanitises to nothing is written empty.
    const auto name = juce::String::fromUTF8("Bl\xc3\xa4"
                                             "ck \xe2\x9c\x93");
    EXPECT_TRUE(halden::kitToText(p, name, {}).contains("\n  \"name\": \"" + name + "\",\n"));
    EXPECT_TRUE(halden::kitToText(p, " . . ", {}).contains("\n  \"name\": \"\",\n"));
}

// The values are compared exactly, although the reader rounds and limits them. This therefore also
// holds every factory kit to whole numbers within the parameter ranges.
TEST(KitFile, EveryFactoryKitReadsBackAsWritten) {
    KorvoProcessor p;
    for (int k = 0; k < static_cast<int>(halden::factoryKits().size()); ++k) {
        const auto& kitName = halden::factoryKits()[static_cast<size_t>(k)].name;
        const auto values = halden::factoryKitValues(p, k);
        std::vector<float> read;
        // A different name going in shows that the one coming out was read from the text.
        juce::String name = "from the file name";
        EXPECT_EQ(halden::kitFromText(p, halden::kitToText(p, kitName, values), read, name), "") << kitName;
        EXPECT_EQ(read, values) << kitName;
        EXPECT_EQ(name, kitName);
    }
}

TEST(KitFile, HalvesRoundAwayFromZeroThenMeetTheRange) {
    KorvoProcessor p;
    auto values = kitDefaults(p);
    // The writer keeps the fraction, as 12.500, and the reader rounds it. This is the telling
    // case: rounding halves to even would give 12, not 13.
    values[kitIndex(p, "bd_tune")] = 12.5f;
    values[kitIndex(p, "bd_decay")] = -0.5f;
    values[kitIndex(p, "sd_tune")] = 99.5f;
    std::vector<float> read;
    juce::String name;
    ASSERT_EQ(halden::kitFromText(p, halden::kitToText(p, "K", values), read, name), "");
    EXPECT_EQ(read[kitIndex(p, "bd_tune")], 13.0f);
    EXPECT_EQ(read[kitIndex(p, "bd_decay")], 0.0f); // -1, then limited to 0
    EXPECT_EQ(read[kitIndex(p, "sd_tune")], 100.0f);
}

TEST(KitFile, SurvivesAFileOnDisk) {
    KorvoProcessor p;
    // Used for its unique path only, which is then made a folder, so that the kit inside can have
    // a name of its own.
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    // The accented letter passes through both the file name and the JSON text, so an encoding slip
    // in either would show.
    const auto file = folder.getFile().getChildFile(juce::String::fromUTF8("Caf\xc3\xa9 Kit") + halden::kKitExtension);
    const auto values = halden::factoryKitValues(p, 2);
    const auto text = halden::kitToText(p, file.getFileNameWithoutExtension(), values);
    // Written as raw bytes, so the checks below see exactly what kitToText produced, with no line
    // endings converted.
    ASSERT_TRUE(file.replaceWithData(text.toRawUTF8(), text.getNumBytesAsUTF8()));

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    // The first and last bytes are indexed next, so an empty file has to stop the test here.
    ASSERT_GT(bytes.getSize(), 3u);
    EXPECT_EQ(bytes[0], '{'); // no byte-order mark
    EXPECT_EQ(bytes[bytes.getSize() - 1], '\n');
    EXPECT_EQ(bytes.toString().indexOfChar('\r'), -1);
    EXPECT_TRUE(bytes.toString().contains(juce::String::fromUTF8("\"name\": \"Caf\xc3\xa9 Kit\"")));

    std::vector<float> read;
    juce::String name;
    EXPECT_EQ(halden::kitFromText(p, file.loadFileAsString(), read, name), "");
    EXPECT_EQ(read, values);
    EXPECT_EQ(name, juce::String::fromUTF8("Caf\xc3\xa9 Kit"));
    // The kit file is still inside, so the folder is removed together with its content.
    folder.getFile().deleteRecursively();
}

// A kit file of a million opening brackets once overflowed the stack of the
// framework's recursive JSON reader.
TEST(KitFile, RefusesDeeplyNestedTextWithoutReadingIt) {
    KorvoProcessor p;
    // One text is nothing but arrays; the other opens like a genuine kit and nests inside params,
    // so a look at the first characters is not enough to refuse it. Neither is ever closed. Beyond
    // the message, what counts is that the call returns at all.
    for (const auto& text : {juce::String::repeatedString("[", 1000000),
                             "{\"format\": \"halden-kit\", \"product\": \"Korvo\", \"params\": " +
                                 juce::String::repeatedString("{\"a\": ", 100000)}) {
        std::vector<float> read;
        juce::String name;
        EXPECT_EQ(halden::kitFromText(p, text, read, name), "Not a kit file");
    }
}

TEST(KitFile, RefusesWithTheFirstFailingCheckAndGivesTheDefaults) {
    // Many texts fail several checks at once, and the message shows which came first: product
    // Other with version 5 and params 3 is reported as a kit for Other. The version is compared as
    // a number, so "2" and 2.0 are newer just like 2. A preset needs at least one usable kit
    // parameter: mutes, note_map and the fill settings are not kit parameters, and values such as
    // abc or inf do not count. Tags and IDs are case-sensitive.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Not a kit file"},
        {" \n\t", "Not a kit file"},
        {"{", "Not a kit file"},
        {"{\"format\": \"halden-kit\", \"product\": \"Korvo\", \"params\": {}", "Not a kit file"},
        {"[{\"format\": \"halden-kit\"}]", "Not a kit file"},
        {"{\"product\": \"Korvo\", \"version\": 1, \"params\": {}}", "Not a kit file"},
        {"{\"format\": \"Halden-Kit\", \"product\": \"Korvo\", \"params\": {}}", "Not a kit file"},
        {"{\"format\": 1, \"product\": \"Korvo\", \"params\": {}}", "Not a kit file"},
        // Format before product before version before params.
        {"{\"format\": \"kit\", \"product\": \"Other\", \"version\": 5}", "Not a kit file"},
        {"{\"format\": \"halden-kit\", \"product\": \"Other\", \"version\": 5, \"params\": 3}",
         "This kit is for Other, not Korvo"},
        {"{\"format\": \"halden-kit\", \"product\": \"korvo\", \"params\": {}}", "This kit is for korvo, not Korvo"},
        {"{\"format\": \"halden-kit\", \"product\": \"\", \"params\": {}}",
         "This kit is for another machine, not Korvo"},
        {"{\"format\": \"halden-kit\", \"params\": {}}", "This kit is for another machine, not Korvo"},
        {"{\"format\": \"halden-kit\", \"product\": \"Korvo\", \"version\": 2, \"params\": 3}",
         "Made by a newer Korvo"},
        {"{\"format\": \"halden-kit\", \"product\": \"Korvo\", \"version\": \"2\", \"params\": {}}",
         "Made by a newer Korvo"},
        {"{\"format\": \"halden-kit\", \"product\": \"Korvo\", \"version\": 2.0, \"params\": {}}",
         "Made by a newer Korvo"},
        {"{\"format\": \"halden-kit\", \"product\": \"Korvo\", \"version\": 1}", "Damaged kit"},
        {"{\"format\": \"halden-kit\", \"product\": \"Korvo\", \"params\": [1, 2]}", "Damaged kit"},
        {"{\"format\": \"halden-kit\", \"product\": \"Korvo\", \"params\": \"bd_tune\"}", "Damaged kit"},
        {"{\"format\": \"halden-kit\", \"product\": \"Korvo\", \"params\": null}", "Damaged kit"},
        // Preset files.
        {"<HaldenWorks", "Not a kit file"},
        {"<Other kind=\"preset\" product=\"Korvo\"><KorvoState><PARAM id=\"bd_tune\" "
         "value=\"1\"/></KorvoState></Other>",
         "Not a kit file"},
        {"<haldenworks kind=\"preset\" product=\"Korvo\"><S><PARAM id=\"bd_tune\" value=\"1\"/></S></haldenworks>",
         "Not a kit file"},
        {"<HaldenWorks kind=\"sound\" product=\"Korvo\"><S><PARAM id=\"bd_tune\" value=\"1\"/></S></HaldenWorks>",
         "Not a kit file"},
        // Kind before product.
        {"<HaldenWorks product=\"Other\"><S><PARAM id=\"bd_tune\" value=\"1\"/></S></HaldenWorks>", "Not a kit file"},
        {"<HaldenWorks kind=\"preset\" product=\"Other\"/>", "This preset is for Other, not Korvo"},
        {"<HaldenWorks kind=\"preset\"><S><PARAM id=\"bd_tune\" value=\"1\"/></S></HaldenWorks>",
         "This preset is for , not Korvo"},
        {"<HaldenWorks kind=\"preset\" product=\"Korvo\"/>", "Damaged preset"},
        {"<HaldenWorks kind=\"preset\" product=\"Korvo\">only text</HaldenWorks>", "Damaged preset"},
        {"<HaldenWorks kind=\"preset\" product=\"Korvo\"><KorvoState><PARAM id=\"mute_bd\" value=\"1\"/>"
         "<PARAM id=\"note_map\" value=\"1\"/><PARAM id=\"fill\" value=\"0\"/><PARAM id=\"fill_every\" value=\"2\"/>"
         "</KorvoState></HaldenWorks>",
         "Damaged preset"},
        {"<HaldenWorks kind=\"preset\" product=\"Korvo\"><KorvoState><PARAM id=\"bd_tune\" value=\"abc\"/>"
         "<PARAM id=\"bd_decay\"/><PARAM id=\"sd_tune\" value=\"inf\"/><param id=\"ht_tune\" value=\"5\"/>"
         "<PARAM id=\"BD_TUNE\" value=\"5\"/></KorvoState></HaldenWorks>",
         "Damaged preset"},
    };
    KorvoProcessor p;
    // The reader starts from the defaults, not from the current sound.
    setPlain(p, "bd_tune", 100.0f);
    const auto defaults = kitDefaults(p);
    for (const auto& [text, error] : cases) {
        // Wrong in both size and content, so a reader that left the vector alone on failure would
        // be caught.
        std::vector<float> values(3, -7.0f);
        juce::String name = "Caller";
        EXPECT_EQ(halden::kitFromText(p, text, values, name), error) << text;
        EXPECT_EQ(values, defaults) << text;
        // The name, unlike the values, must not be touched by a refusal.
        EXPECT_EQ(name, "Caller") << text;
    }
}

TEST(KitFile, ReadsEachUsableEntryAndSkipsTheRest) {
    struct Case {
        const char* params;
        const char* id;
        float value;
    };
    // Usable numbers are rounded, then limited: -1.5 becomes -2 and ends at 0, and hh_choke 7 ends
    // at its top value, 2. 3000000000 does not fit a 32-bit int; wrapped round it would be
    // negative and end at 0 instead of 127. 1e400 is too large for a double and is skipped, as are
    // booleans, strings, null, arrays and objects, so bd_tune keeps its default of 64.
    const Case cases[] = {
        {"\"bd_tune\": 200", "bd_tune", 127},
        {"\"bd_tune\": 3000000000", "bd_tune", 127},
        {"\"bd_tune\": -3000000000", "bd_tune", 0},
        {"\"bd_tune\": 1e3", "bd_tune", 127},
        {"\"bd_tune\": 1e400", "bd_tune", 64},
        {"\"bd_tune\": 12.5", "bd_tune", 13},
        {"\"bd_tune\": -1.5", "bd_tune", 0},
        {"\"bd_tune\": 40.49", "bd_tune", 40},
        {"\"bd_tune\": true", "bd_tune", 64},
        {"\"bd_tune\": \"100\"", "bd_tune", 64},
        {"\"bd_tune\": null", "bd_tune", 64},
        {"\"bd_tune\": [100]", "bd_tune", 64},
        {"\"bd_tune\": {\"v\": 100}", "bd_tune", 64},
        {"\"BD_TUNE\": 100", "bd_tune", 64},
        {"\"hh_choke\": 7", "hh_choke", 2},
        {"\"dly_time\": 15.4", "dly_time", 15},
        {"\"mute_bd\": 1, \"note_map\": 1, \"fill\": 1, \"fill_every\": 3, \"nothing\": 1", "bd_tune", 64},
        {"", "bd_tune", 64},
    };
    KorvoProcessor p;
    for (const auto& c : cases) {
        std::vector<float> values;
        juce::String name;
        // A kit with no usable entry, even an empty one, is still accepted, whereas a preset
        // without one is refused as damaged.
        ASSERT_EQ(halden::kitFromText(p, kitJson(c.params), values, name), "") << c.params;
        // The whole vector is compared, so an entry that changed some other parameter would fail
        // as well.
        auto expected = kitDefaults(p);
        expected[kitIndex(p, c.id)] = c.value;
        EXPECT_EQ(values, expected) << c.params;
    }
}

TEST(KitFile, AcceptsOlderOrUnstatedVersionsAndLeadingWhiteSpace) {
    // A missing version, 0 and the string "1" all pass, and 1.9 counts as version 1, not as newer.
    // The last text puts format at the end, so the order of the members does not matter.
    const char* accepted[] = {
        "{\"format\": \"halden-kit\", \"product\": \"Korvo\", \"params\": {\"bd_tune\": 10}}",
        "{\"format\": \"halden-kit\", \"version\": \"1\", \"product\": \"Korvo\", \"params\": {\"bd_tune\": 10}}",
        "{\"format\": \"halden-kit\", \"version\": 0, \"product\": \"Korvo\", \"params\": {\"bd_tune\": 10}}",
        "{\"format\": \"halden-kit\", \"version\": 1.9, \"product\": \"Korvo\", \"params\": {\"bd_tune\": 10}}",
        " \r\n\t{\"params\": {\"bd_tune\": 10}, \"product\": \"Korvo\", \"format\": \"halden-kit\"}",
    };
    KorvoProcessor p;
    for (const char* text : accepted) {
        std::vector<float> values;
        juce::String name;
        EXPECT_EQ(halden::kitFromText(p, text, values, name), "") << text;
        // All 148 values come back although each text sets just one.
        EXPECT_EQ(values.size(), 148u);
        EXPECT_EQ(values[kitIndex(p, "bd_tune")], 10.0f) << text;
    }
}

TEST(KitFile, TakesTheNameOnlyWhenItSurvivesSanitising) {
    // Each member follows the params object, hence its leading comma. A name made only of dots and
    // spaces sanitises to nothing and leaves the caller's in place; a slash becomes a hyphen; the
    // number 42 is taken as text.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Caller"},
        {", \"name\": \"\"", "Caller"},
        {", \"name\": \"....\"", "Caller"},
        {", \"name\": \" . . \"", "Caller"},
        {", \"name\": \"  Deep/Room \"", "Deep-Room"},
        {", \"name\": 42", "42"},
    };
    KorvoProcessor p;
    for (const auto& [member, expected] : cases) {
        const auto text =
            juce::String("{\"format\": \"halden-kit\", \"product\": \"Korvo\", \"params\": {}") + member + "}";
        std::vector<float> values;
        juce::String name = "Caller";
        ASSERT_EQ(halden::kitFromText(p, text, values, name), "") << text;
        EXPECT_EQ(name, expected) << text;
    }
}

TEST(KitFile, TakesTheKitParametersOutOfAPreset) {
    // The first three settings belong to the kit. The mute and the note map are saved in the
    // preset too, but must not reach the values.
    KorvoProcessor source;
    setPlain(source, "bd_tune", 100.0f);
    setPlain(source, "hh_choke", 2.0f);
    setPlain(source, "dly_time", 3.0f);
    setPlain(source, "mute_sd", 1.0f);
    setPlain(source, "note_map", 1.0f);
    auto preset = halden::makeFileHeader(halden::kPresetKind);
    // Neither the header's format nor its version matters on this path.
    preset->setAttribute("format", 2);
    preset->setAttribute("version", "9.9.9");
    // addChildElement takes ownership of the element, so the unique pointer has to release it.
    preset->addChildElement(source.state().copyState().createXml().release());

    // A second processor, still at its defaults, so the values can only have come from the preset
    // text.
    KorvoProcessor reader;
    std::vector<float> values;
    juce::String name = "Preset file";
    EXPECT_EQ(halden::kitFromText(reader, "\n  " + preset->toString(), values, name), "");
    EXPECT_EQ(values, kitValues(source));
    // Reading this preset supplies no name, so the caller's stays.
    EXPECT_EQ(name, "Preset file");
    EXPECT_EQ(reader.state().getRawParameterValue("note_map")->load(), 0.0f); // reading applies nothing

    // Values are rounded and limited; unreadable ones and unknown IDs are skipped.
    const auto partial = presetXml("<KorvoState version=\"3\">"
                                   "<PARAM id=\"bd_tune\" value=\"12.5\"/>"
                                   "<PARAM id=\"bd_decay\" value=\" 300 \"/>"
                                   "<PARAM id=\"bd_tone\" value=\"-4\"/>"
                                   "<PARAM id=\"sd_tune\" value=\"loud\"/>"
                                   "<PARAM id=\"sd_decay\" value=\"\"/>"
                                   "<PARAM id=\"nothing\" value=\"5\"/>"
                                   "<SEQUENCER bpm=\"120\"/>"
                                   "</KorvoState>");
    // The vector still holds the first preset's values. They have to be replaced by the defaults
    // first, or hh_choke and dly_time would keep their old settings.
    ASSERT_EQ(halden::kitFromText(reader, partial, values, name), "");
    auto expected = kitDefaults(reader);
    expected[kitIndex(reader, "bd_tune")] = 13.0f;
    // The spaces around 300 are ignored and the number is limited to 127. The unreadable sd_tune
    // and the empty sd_decay keep their defaults, and the SEQUENCER element is passed over.
    expected[kitIndex(reader, "bd_decay")] = 127.0f;
    expected[kitIndex(reader, "bd_tone")] = 0.0f;
    EXPECT_EQ(values, expected);
}

} // namespace
} // namespace halden
