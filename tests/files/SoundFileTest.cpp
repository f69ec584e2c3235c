/*
 * Checks that soundToText writes the parameters of one voice as XML and that soundFromBytes puts
 * them back, answering with a message and, when it loads, the voice index. The tests write a
 * document or build one with soundXml, read it into a processor, and compare plainValues from
 * before and after to see which parameters moved. A GestureCounter listens during some reads to
 * see what the host is told. Reading is all or nothing: a refused file leaves the values as they
 * were and begins no gesture.
 */
#include "SoundFile.h"
#include "KitTestSupport.h"
#include "KorvoProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

using halden::test::changedIds;
using halden::test::plainValues;
using halden::test::setPlain;

// The byte count leaves out the terminating zero, so the block holds the text alone, as a file
// would.
juce::MemoryBlock bytesOf(const juce::String& text) { return {text.toRawUTF8(), text.getNumBytesAsUTF8()}; }

juce::String soundXml(const juce::String& header, const juce::String& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<HaldenWorks " + header + ">" + body + "</HaldenWorks>";
}

const juce::String kBassDrumHeader = "format=\"1\" product=\"Korvo\" kind=\"sound\" version=\"1.4.7\" voice=\"bd\" "
                                     "name=\"Bass Drum\"";

// Counts the change gestures the processor reports to its host.
struct GestureCounter : juce::AudioProcessorListener {
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ended; }
    int begun = 0;
    int ended = 0;
};

TEST(SoundFile, WritesOneVoiceWithTheFrameworkWriter) {
    KorvoProcessor p;
    setPlain(p, "bd_tune", 70.0f);
    setPlain(p, "bd_dist_type", 3.0f);
    const auto text = halden::soundToText(p, 0);

    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // Once the CR LF pairs are taken out, a leftover CR or LF would be a line end of another kind.
    EXPECT_EQ(text.replace("\r\n", "").indexOfAnyOf("\r\n"), -1) << "line ends are CR LF";
    EXPECT_TRUE(text.contains("<PARAM id=\"bd_dist_type\" value=\"3\" text=\"BFZ\"/>")) << text;

    const auto root = juce::parseXML(text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "HaldenWorks");
    const std::pair<const char*, const char*> header[] = {{"format", "1"},   {"product", "Korvo"},
                                                          {"kind", "sound"}, {"version", "1.4.7"},
                                                          {"voice", "bd"},   {"name", "Bass Drum"}};
    // The count is checked first because the loop indexes header by attribute number. Comparing by
    // position also fixes the order of the attributes.
    ASSERT_EQ(root->getNumAttributes(), static_cast<int>(std::size(header)));
    for (int i = 0; i < root->getNumAttributes(); ++i) {
        EXPECT_EQ(root->getAttributeName(i), header[i].first);
        EXPECT_EQ(root->getAttributeValue(i), header[i].second);
    }
    juce::StringArray ids, values, texts;
    for (const auto* param : root->getChildIterator()) {
        EXPECT_EQ(param->getTagName(), "PARAM");
        ASSERT_EQ(param->getNumAttributes(), 3);
        EXPECT_EQ(param->getAttributeName(0), "id");
        EXPECT_EQ(param->getAttributeName(1), "value");
        EXPECT_EQ(param->getAttributeName(2), "text");
        ids.add(param->getAttributeValue(0));
        values.add(param->getAttributeValue(1));
        texts.add(param->getAttributeValue(2));
    }
    EXPECT_EQ(ids, p.voiceParameterIds(0));
    // The two lists differ in one place, bd_dist_type: its value is the index 3 and its text is
    // the name of that choice, BFZ.
    EXPECT_EQ(values.joinIntoString(","), "70,24,87,42,0,3,64,0,0,64");
    EXPECT_EQ(texts.joinIntoString(","), "70,24,87,42,0,BFZ,64,0,0,64");

    EXPECT_EQ(halden::soundToText(p, -1), "");
    EXPECT_EQ(halden::soundToText(p, 16), "");
}

TEST(SoundFile, OpenHatSoundReturnsToTheOpenHatOnly) {
    KorvoProcessor source;
    // Four of the eight open hat parameters are set; the others keep their starting values and are
    // still written.
    const std::pair<const char*, float> saved[] = {
        {"oh_tune", 90}, {"oh_decay", 20}, {"oh_dist_type", 5}, {"oh_pan", 10}};
    for (const auto& [id, value] : saved)
        setPlain(source, id, value);
    const auto text = halden::soundToText(source, 14);
    const auto root = juce::parseXML(text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getStringAttribute("voice"), "oh");
    EXPECT_EQ(root->getStringAttribute("name"), "Open Hat");
    EXPECT_EQ(root->getNumChildElements(), 8);

    // Through a real file, as the file actions save and open it.
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile("Korvo Open Hat.korvosound");
    ASSERT_TRUE(file.replaceWithData(text.toRawUTF8(), text.getNumBytesAsUTF8()));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    folder.getFile().deleteRecursively();

    KorvoProcessor target;
    setPlain(target, "ch_tune", 30.0f);
    // The source leaves oh_level alone, so loading must bring this 100 back to the value the
    // source holds. ch_tune belongs to another voice and must stay at 30.
    setPlain(target, "oh_level", 100.0f);
    GestureCounter gestures;
    target.addListener(&gestures);
    const auto before = plainValues(target);
    const auto reply = halden::soundFromBytes(target, bytes);
    // gestures is destroyed before target, so the listener has to be removed while both exist.
    target.removeListener(&gestures);

    EXPECT_EQ(juce::JSON::toString(reply, true), "{\"msg\": \"Loaded\", \"voice\": 14}");
    EXPECT_EQ(changedIds(before, plainValues(target)).joinIntoString(","),
              "oh_tune,oh_decay,oh_dist_type,oh_level,oh_pan");
    for (const auto& id : source.voiceParameterIds(14))
        EXPECT_EQ(target.state().getRawParameterValue(id)->load(), source.state().getRawParameterValue(id)->load())
            << id;
    // Each of the eight parameters gets a gesture of its own, including the three whose value did
    // not change.
    EXPECT_EQ(gestures.begun, 8);
    EXPECT_EQ(gestures.ended, 8);
}

TEST(SoundFile, RefusedFilesChangeNothing) {
    // A wrong kind, an unknown or missing voice (BD fails, as case matters) and a body without a
    // PARAM of that voice are reported as not a sound. A missing format is damage, as is a value
    // that is absent, is not one finite number or lies outside its range. Two cases put a valid
    // bd_decay before a bad bd_tune: nothing may change, so the values must be checked before the
    // first is applied.
    const std::pair<juce::String, const char*> cases[] = {
        {"not xml", "Not a Korvo sound"},
        {soundXml("format=\"1\" product=\"Korvo\" kind=\"preset\" voice=\"bd\"", "<PARAM id=\"bd_tune\" value=\"1\"/>"),
         "Not a Korvo sound"},
        {soundXml("format=\"2\" product=\"Korvo\" kind=\"sound\" voice=\"bd\"", "<PARAM id=\"bd_tune\" value=\"1\"/>"),
         "Made by a newer Korvo"},
        {soundXml("product=\"Korvo\" kind=\"sound\" voice=\"bd\"", "<PARAM id=\"bd_tune\" value=\"1\"/>"),
         "Damaged sound"},
        {soundXml("format=\"1\" product=\"Korvo\" kind=\"sound\" voice=\"zz\"", "<PARAM id=\"bd_tune\" value=\"1\"/>"),
         "Not a Korvo sound"},
        {soundXml("format=\"1\" product=\"Korvo\" kind=\"sound\" voice=\"BD\"", "<PARAM id=\"bd_tune\" value=\"1\"/>"),
         "Not a Korvo sound"},
        {soundXml("format=\"1\" product=\"Korvo\" kind=\"sound\" name=\"Bass Drum\"",
                  "<PARAM id=\"bd_tune\" value=\"1\"/>"),
         "Not a Korvo sound"},
        {soundXml(kBassDrumHeader, "<PARAM id=\"sd_tune\" value=\"1\"/><PARAM id=\"sd_decay\" value=\"2\"/>"),
         "Not a Korvo sound"},
        {soundXml(kBassDrumHeader, ""), "Not a Korvo sound"},
        {soundXml(kBassDrumHeader, "<param id=\"bd_tune\" value=\"1\"/>"), "Not a Korvo sound"},
        {soundXml(kBassDrumHeader, "<PARAM id=\"bd_decay\" value=\"10\"/><PARAM id=\"bd_tune\" value=\"128\"/>"),
         "Damaged sound"},
        {soundXml(kBassDrumHeader, "<PARAM id=\"bd_decay\" value=\"10\"/><PARAM id=\"bd_tune\" value=\"-1\"/>"),
         "Damaged sound"},
        {soundXml(kBassDrumHeader, "<PARAM id=\"bd_dist_type\" value=\"7\"/>"), "Damaged sound"},
        {soundXml(kBassDrumHeader, "<PARAM id=\"bd_tune\" value=\"loud\"/>"), "Damaged sound"},
        {soundXml(kBassDrumHeader, "<PARAM id=\"bd_tune\" value=\"5 5\"/>"), "Damaged sound"},
        {soundXml(kBassDrumHeader, "<PARAM id=\"bd_tune\"/>"), "Damaged sound"},
        {soundXml(kBassDrumHeader, "<PARAM id=\"bd_tune\" value=\"nan\"/>"), "Damaged sound"},
        {soundXml(kBassDrumHeader, "<PARAM id=\"bd_tune\" value=\"inf\"/>"), "Damaged sound"},
    };
    KorvoProcessor p;
    // 50 differs from the 1 that many of the cases carry, so a value applied by mistake would show
    // up as a change.
    setPlain(p, "bd_tune", 50.0f);
    for (const auto& [text, msg] : cases) {
        GestureCounter gestures;
        p.addListener(&gestures);
        const auto before = plainValues(p);
        const auto reply = halden::soundFromBytes(p, bytesOf(text));
        p.removeListener(&gestures);
        // Stops before a null object is used. The single property then shows that a refusal names
        // no voice.
        ASSERT_NE(reply.getDynamicObject(), nullptr) << text;
        EXPECT_EQ(reply.getDynamicObject()->getProperties().size(), 1) << text;
        EXPECT_EQ(reply["msg"].toString(), msg) << text;
        EXPECT_TRUE(changedIds(before, plainValues(p)).isEmpty()) << text;
        EXPECT_EQ(gestures.begun, 0) << text;
    }
}

TEST(SoundFile, ReadsAnyLayoutAndLetsTheParameterRoundFractions) {
    KorvoProcessor p;
    // The voice attribute decides, not the name, which says Cymbal here. Attribute order and white
    // space do not matter, and unknown attributes are ignored. A value of 999 would be damage for
    // a bass drum parameter, but one belongs to another voice and the other is in a different
    // element, so both are skipped.
    const auto text = soundXml("\n  name=\"Cymbal\"\n  voice=\"bd\" kind=\"sound\"\tproduct=\"Korvo\" format=\"1\"",
                               "\n\n  <PARAM value=\" 12.75 \" id=\"bd_tune\" text=\"ignored\" extra=\"x\"></PARAM>\n"
                               "  <PARAM id=\"sd_tune\" value=\"999\"/>\n"
                               "  <OTHER id=\"bd_decay\" value=\"999\"/>\n"
                               "  <PARAM id=\"bd_pan\" value=\"1.27e2\"/>\n");
    const auto before = plainValues(p);
    const auto reply = halden::soundFromBytes(p, bytesOf(text));
    EXPECT_EQ(juce::JSON::toString(reply, true), "{\"msg\": \"Loaded\", \"voice\": 0}");
    EXPECT_EQ(changedIds(before, plainValues(p)).joinIntoString(","), "bd_tune,bd_pan");
    // Spaces around the number are accepted, unlike the "5 5" refused above, and 12.75 becomes 13
    // because the parameter holds whole numbers. The exponent form 1.27e2 is read as 127.
    EXPECT_EQ(p.state().getRawParameterValue("bd_tune")->load(), 13.0f);
    EXPECT_EQ(p.state().getRawParameterValue("bd_pan")->load(), 127.0f);
}

} // namespace
} // namespace halden
