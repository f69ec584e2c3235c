/*
 * Saves and loads KorvoProcessor state as a host would, through the binary block, and checks that
 * a valid document restores it while a faulty one changes nothing. The shared path is savedXml, an
 * edit of the XML, load, then a comparison of fingerprints. Sources mostly come from
 * editedProcessor, whose unusual values make a lost or half-applied field visible. Further tests
 * cover migration from versions 1 and 2, the identity of kits, preset files, render clones and
 * text that is not valid UTF-8. Full states stop the transport and carry editor settings, whereas
 * presets leave both as they were.
 */
#include "KorvoProcessor.h"
#include "PresetFile.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace halden {
namespace {

using namespace test;

// Takes the same binary route as a host, so the envelope around the XML is exercised too. The
// result is null if the block has no valid envelope; callers use it unchecked.
std::unique_ptr<juce::XmlElement> savedXml(KorvoProcessor& p) {
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

// The counterpart of savedXml. setStateInformation returns nothing, so a refusal shows only as an
// unchanged fingerprint.
void load(KorvoProcessor& p, const juce::XmlElement& xml) {
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Everything a state carries, as text, to compare processors.
juce::String fingerprint(KorvoProcessor& p) {
    juce::String s;
    // The cast assumes that all parameters carry an id; one without would be a null access here.
    for (auto* parameter : p.getParameters())
        s << dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter)->paramID << "=" << parameter->getValue()
          << ";";
    auto xml = savedXml(p);
    // The sequencer is compared as its saved text. Whether it is playing is not part of that, so a
    // running and a stopped processor can have equal fingerprints.
    if (auto* seq = xml->getChildByName("SEQUENCER"))
        s << seq->toString();
    s << p.editorScale() << "," << p.editorSize().x << "," << p.editorSize().y << ","
      << static_cast<int>(p.midiOutput()) << p.kitState().displayName();
    return s;
}

// A processor with every kind of field moved off its default.
std::unique_ptr<KorvoProcessor> editedProcessor() {
    auto p = makeStandalone();
    int i = 0;
    for (auto* parameter : p->getParameters()) {
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter)->paramID;
        // A rise of this switch asks for a fill, so it is left at rest and not treated as a plain
        // setting.
        if (id == "fill")
            continue;
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        const auto range = ranged->getNormalisableRange();
        // Steps by 7 through whole numbers and wraps inside the range, so the value is valid for
        // any parameter. In a range of 0 to 127, index 18 gives 126 and index 19 gives 133 % 128 =
        // 5.
        ranged->setValueNotifyingHost(ranged->convertTo0to1(static_cast<float>(
            static_cast<int>(range.start) + (i++ * 7) % (static_cast<int>(range.end - range.start) + 1))));
    }
    juce::String velocities, fillVelocities;
    // Values stay within 1 to 127, because a velocity byte of 00 makes the document invalid. Step
    // 26 wraps: 1 + 130 % 127 = 4.
    for (int s = 0; s < 64; ++s)
        velocities << juce::String::toHexString(1 + (s * 5) % 127).paddedLeft('0', 2);
    for (int s = 0; s < 16; ++s)
        fillVelocities << juce::String::toHexString(1 + (s * 9) % 127).paddedLeft('0', 2);
    // The product is computed in 64 bits, since it outgrows 32 for the highest lanes, and then
    // reduced to fit the low word. The lane number also feeds the high word, length, rate, accents
    // and fill, so lanes swapped by mistake would show. Lane 15 gets length 61, still within the
    // limit of 64.
    for (int v = 0; v < korvo::kLanes; ++v)
        p->setLane({v, static_cast<juce::int64>(0x12345678) * (v + 1) % 0xFFFFFFFF, v * 1000, 1 + v * 4, v % 6,
                    0x0000FFFF, v, velocities, 0x8001 + v, 0x8000, fillVelocities});
    p->setBpm(97.25);
    p->setSwing(0.6125);
    p->setAccentAmount(0.33);
    // Bits 0, 5 and 10.
    p->setSolos(0x0421);
    p->setSequencerEnabled(false);
    p->setEditorScale(1.25f);
    p->setEditorSize(900, 640);
    p->setMidiOutput(true);
    return p;
}

TEST(StateFormat, RoundTripRestoresEverythingAndStops) {
    auto original = editedProcessor();
    // Both processors are playing, the one saved and the one loaded into, so the stop checked
    // below must come from loading itself.
    original->play();
    juce::MemoryBlock block;
    original->getStateInformation(block);

    auto restored = makeStandalone();
    restored->play();
    restored->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(fingerprint(*restored), fingerprint(*original));
    EXPECT_FALSE(restored->copyPattern().started);
    const auto a = original->copyPattern(), b = restored->copyPattern();
    // Compares the patterns in memory as well, since the fingerprint sees only their text.
    EXPECT_EQ(a.lane, b.lane);
    EXPECT_EQ(a.accent, b.accent);
    EXPECT_EQ(a.vel, b.vel);
    EXPECT_EQ(a.fill, b.fill);
    EXPECT_EQ(a.fillacc, b.fillacc);
    EXPECT_EQ(a.fillvel, b.fillvel);
    // Exact comparison of floating-point values: 0.6125 and 0.33 have no finite binary form, so
    // the text must hold enough digits to give back the same number.
    EXPECT_EQ(a.bpm, b.bpm);
    EXPECT_EQ(a.swing, b.swing);
    EXPECT_EQ(a.accentAmount, b.accentAmount);
    EXPECT_EQ(a.solos, b.solos);
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(restored->state().getRawParameterValue("fill_every")->load(),
              original->state().getRawParameterValue("fill_every")->load());
}

TEST(StateFormat, FreshProcessorWritesTheDefaults) {
    auto p = makeStandalone();
    const auto xml = savedXml(*p);
    EXPECT_EQ(xml->getTagName(), "KorvoState");
    EXPECT_EQ(xml->getStringAttribute("version"), "3");
    EXPECT_EQ(xml->getStringAttribute("uiScale"), "1");
    // No size is written while none has been set, so a reader must cope with the missing
    // attribute.
    EXPECT_FALSE(xml->hasAttribute("uiW"));
    EXPECT_EQ(xml->getStringAttribute("separateOutputs"), "0");
    EXPECT_EQ(xml->getStringAttribute("midiOut"), "0");
    EXPECT_EQ(xml->getStringAttribute("kitSource"), "factory");
    EXPECT_EQ(xml->getStringAttribute("kitName"), "Classic 8");
    EXPECT_EQ(xml->getStringAttribute("kitEdited"), "0");
    const auto* seq = xml->getChildByName("SEQUENCER");
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->getStringAttribute("lane0"), "0000000000000000");
    // Optional attributes are left out while they hold their defaults, and their absence is
    // therefore valid when loading.
    for (const char* absent : {"vel0", "fill0", "fillacc0", "fillvel0", "fillEvery"})
        EXPECT_FALSE(seq->hasAttribute(absent)) << absent;
    // Counts the SEQUENCER element together with the PARAM children, so adding or removing a
    // parameter changes this number.
    EXPECT_EQ(xml->getNumChildElements(), 168);
}

TEST(StateFormat, Encodings) {
    auto p = makeStandalone();
    juce::String velocities = "7f";
    for (int s = 1; s < 64; ++s)
        velocities << "6e";
    // -1 sets all bits of the low and the high word, giving sixteen f digits. The fill velocities
    // cover 16 steps, so they take 32 characters: 7f and then characters 2 to 31 of the long
    // string.
    p->setLane({0, -1, -1, 16, 3, 0, 0, velocities, 0x8001, 0x0001, "7f" + velocities.substring(2, 32)});
    // The trailing fields are left at their defaults, which is why no vel1 appears below.
    p->setLane({1, 0, 0, 16, 3});
    // Saved as the number of bars, 8, although the parameter itself holds choice index 3.
    p->setFillEvery(8);
    const auto xml = savedXml(*p);
    const auto* seq = xml->getChildByName("SEQUENCER");
    EXPECT_EQ(seq->getStringAttribute("lane0"), "ffffffffffffffff");
    EXPECT_EQ(seq->getStringAttribute("lane1"), "0000000000000000");
    EXPECT_EQ(seq->getStringAttribute("fill0"), "8001");
    EXPECT_EQ(seq->getStringAttribute("fillacc0"), "0001");
    EXPECT_EQ(seq->getStringAttribute("vel0"), velocities);
    EXPECT_EQ(seq->getStringAttribute("fillvel0"), "7f" + velocities.substring(2, 32));
    EXPECT_EQ(seq->getStringAttribute("fillEvery"), "8");
    EXPECT_FALSE(seq->hasAttribute("vel1"));
}

TEST(StateFormat, RefusedDocumentsChangeNothing) {
    using Edit = std::function<void(juce::XmlElement&)>;
    auto seq = [](juce::XmlElement& x) { return x.getChildByName("SEQUENCER"); };
    // Each row makes a single change to a document that would otherwise load, so a refusal can
    // only come from that change. Between them they cover attributes that are missing, malformed,
    // of the wrong length or out of range, such as a mute mask of 70000 where 16 bits end at
    // 65535. The PARAM children must match the known ids exactly: one too few, one twice or one
    // unknown is enough to refuse the whole document.
    const std::pair<const char*, Edit> cases[] = {
        {"wrong tag", [](juce::XmlElement& x) { x.setTagName("OtherState"); }},
        {"version 4", [](juce::XmlElement& x) { x.setAttribute("version", 4); }},
        {"version missing", [](juce::XmlElement& x) { x.removeAttribute("version"); }},
        {"no sequencer", [&](juce::XmlElement& x) { x.removeChildElement(seq(x), true); }},
        {"bpm 25", [&](juce::XmlElement& x) { seq(x)->setAttribute("bpm", 25); }},
        {"bpm not a number", [&](juce::XmlElement& x) { seq(x)->setAttribute("bpm", "fast"); }},
        {"swing 0.8", [&](juce::XmlElement& x) { seq(x)->setAttribute("swing", 0.8); }},
        {"accent amount missing", [&](juce::XmlElement& x) { seq(x)->removeAttribute("accentAmount"); }},
        {"lane of 15 characters", [&](juce::XmlElement& x) { seq(x)->setAttribute("lane3", "000000000000000"); }},
        {"lane not hexadecimal", [&](juce::XmlElement& x) { seq(x)->setAttribute("lane3", "000000000000000g"); }},
        {"accent missing", [&](juce::XmlElement& x) { seq(x)->removeAttribute("accent7"); }},
        {"enabled yes", [&](juce::XmlElement& x) { seq(x)->setAttribute("enabled", "yes"); }},
        {"length 65", [&](juce::XmlElement& x) { seq(x)->setAttribute("length2", 65); }},
        {"length 1.5", [&](juce::XmlElement& x) { seq(x)->setAttribute("length2", "1.5"); }},
        {"rate missing", [&](juce::XmlElement& x) { seq(x)->removeAttribute("rate15"); }},
        {"mutes 70000", [&](juce::XmlElement& x) { seq(x)->setAttribute("mutes", 70000); }},
        {"solos -1", [&](juce::XmlElement& x) { seq(x)->setAttribute("solos", -1); }},
        {"fillEvery 3", [&](juce::XmlElement& x) { seq(x)->setAttribute("fillEvery", 3); }},
        {"velocity byte 00",
         [&](juce::XmlElement& x) { seq(x)->setAttribute("vel0", "00" + juce::String::repeatedString("6e", 63)); }},
        {"fill of 3 characters", [&](juce::XmlElement& x) { seq(x)->setAttribute("fill0", "801"); }},
        {"one PARAM removed",
         [](juce::XmlElement& x) { x.removeChildElement(x.getChildByAttribute("id", "sd_tune"), true); }},
        {"PARAM twice",
         [](juce::XmlElement& x) { x.addChildElement(new juce::XmlElement(*x.getChildByAttribute("id", "sd_tune"))); }},
        {"unknown id",
         [](juce::XmlElement& x) { x.getChildByAttribute("id", "sd_tune")->setAttribute("id", "sd_tone"); }},
        {"value out of range",
         [](juce::XmlElement& x) { x.getChildByAttribute("id", "bd_level")->setAttribute("value", 128); }},
        {"choice out of range",
         [](juce::XmlElement& x) { x.getChildByAttribute("id", "dly_time")->setAttribute("value", 16); }},
        {"value not a number",
         [](juce::XmlElement& x) { x.getChildByAttribute("id", "bd_level")->setAttribute("value", "loud"); }},
        {"child that is not PARAM",
         [](juce::XmlElement& x) { x.getChildByAttribute("id", "bd_level")->setTagName("PARAMETER"); }},
        {"version 1 with bd_rev", [](juce::XmlElement& x) { x.setAttribute("version", 1); }},
    };
    // Its values differ from those of the targets, so a document applied in part before the fault
    // was found would change the fingerprint.
    auto source = editedProcessor();
    const auto good = savedXml(*source);
    for (const auto& [what, edit] : cases) {
        auto target = makeStandalone();
        // Moved off the defaults, so a refusal that reset the processor would be noticed as well
        // as one that loaded something.
        target->setBpm(133.0);
        target->setEditorScale(0.75f);
        target->kitState().setCustom();
        const auto before = fingerprint(*target);
        // A fresh copy for each row; otherwise the faults would pile up and hide which one was
        // caught.
        juce::XmlElement bad(*good);
        edit(bad);
        load(*target, bad);
        EXPECT_EQ(fingerprint(*target), before) << what;
    }
    // Eleven bytes with no terminator and no envelope, so there is no XML to look at.
    juce::MemoryBlock garbage("not a state", 11);
    auto target = makeStandalone();
    const auto before = fingerprint(*target);
    target->setStateInformation(garbage.getData(), static_cast<int>(garbage.getSize()));
    EXPECT_EQ(fingerprint(*target), before);
}

TEST(StateFormat, OlderVersionsMigrate) {
    auto source = editedProcessor();
    auto xml = savedXml(*source);
    auto* seq = xml->getChildByName("SEQUENCER");
    // Version 2 documents have neither the accent masks nor the accent amount. The same removals
    // in a version 3 document lead to refusal, so the version decides which fields are required.
    for (int v = 0; v < korvo::kLanes; ++v)
        seq->removeAttribute("accent" + juce::String(v));
    seq->removeAttribute("accentAmount");

    xml->setAttribute("version", 2);
    auto two = makeStandalone();
    load(*two, *xml);
    EXPECT_EQ(two->copyPattern().lane, source->copyPattern().lane);
    // The source has accents on lane 1 and an amount of 0.33. Reading 0 and 0.5 shows that the
    // defaults were filled in.
    EXPECT_EQ(two->copyPattern().accent[1], 0u);
    EXPECT_EQ(two->copyPattern().accentAmount, 0.5);

    xml->setAttribute("version", 1);
    // Version 1 lacks these two parameters as well, and one that still contains bd_rev is refused,
    // so they must go before loading. The removals made for version 2 remain in the document.
    xml->removeChildElement(xml->getChildByAttribute("id", "bd_rev"), true);
    xml->removeChildElement(xml->getChildByAttribute("id", "bd_dly"), true);
    auto one = makeStandalone();
    load(*one, *xml);
    EXPECT_EQ(one->copyPattern().lane, source->copyPattern().lane);
    // Parameters that the old version did not have load as 0, while those it had, such as sd_tune,
    // keep their saved values.
    EXPECT_EQ(one->state().getRawParameterValue("bd_rev")->load(), 0.0f);
    EXPECT_EQ(one->state().getRawParameterValue("bd_dly")->load(), 0.0f);
    EXPECT_EQ(one->state().getRawParameterValue("sd_tune")->load(),
              source->state().getRawParameterValue("sd_tune")->load());
}

TEST(StateFormat, GeometryAndOptionsAreClamped) {
    auto source = makeStandalone();
    auto xml = savedXml(*source);
    // Editor geometry is forgiving, unlike the musical fields: a value out of range is pulled to
    // the nearest limit and the document still loads. Scale 3 becomes 2, width 10000 becomes 8192
    // and height -4 becomes 0.
    xml->setAttribute("uiScale", 3);
    xml->setAttribute("uiW", 10000);
    xml->setAttribute("uiH", -4);
    xml->setAttribute("separateOutputs", 1);
    auto p = makeStandalone();
    load(*p, *xml);
    EXPECT_EQ(p->editorScale(), 2.0f);
    EXPECT_EQ(p->editorSize(), juce::Point<int>(8192, 0));
    EXPECT_FALSE(p->separateOutputs()); // the standalone has no voice buses

    // The same document turns separate outputs on here, so the option depends on the kind of
    // processor and not only on the saved flag.
    auto plugin = makePlugin();
    load(*plugin, *xml);
    EXPECT_TRUE(plugin->separateOutputs());
}

TEST(StateFormat, KitIdentityWithoutKitSourceIsRecognised) {
    auto source = makeStandalone();
    source->kitState().applyKit(halden::KitSource::factory, "Long Boom", halden::factoryKitValues(*source, 1), true);
    auto xml = savedXml(*source);
    // With these gone, only the parameter values are left to tell which kit is loaded.
    for (const char* attribute : {"kitSource", "kitName", "kitEdited", "kitRef"})
        xml->removeAttribute(attribute);
    auto p = makeStandalone();
    load(*p, *xml);
    EXPECT_EQ(p->kitState().displayName(), "Long Boom");
    EXPECT_EQ(p->kitState().source(), halden::KitSource::factory);
    EXPECT_FALSE(p->kitState().isEdited());

    auto* level = xml->getChildByAttribute("id", "bd_level");
    // A single value that no longer fits is enough to lose the match, and the kit becomes custom
    // instead of an edited Long Boom.
    level->setAttribute("value", 3);
    load(*p, *xml);
    EXPECT_EQ(p->kitState().source(), halden::KitSource::custom);
}

TEST(StateFormat, KitReferenceText) {
    auto source = makeStandalone();
    auto xml = savedXml(*source);
    // The reference is a comma-separated list compared with the kit's current values. Two matching
    // numbers are enough to count as unedited. A differing number, an empty text or a gap between
    // commas marks the kit as edited, but the load still succeeds and the name is kept.
    const struct {
        const char* ref;
        bool edited;
    } cases[] = {{"64,24", false}, {"60,24", true}, {"1e3", true}, {"", true}, {"64,,24", true}};
    for (const auto& c : cases) {
        // Set again in each pass, since the rows share one document.
        xml->setAttribute("kitSource", "user");
        xml->setAttribute("kitName", "Mine");
        xml->setAttribute("kitRef", c.ref);
        auto p = makeStandalone();
        load(*p, *xml);
        EXPECT_EQ(p->kitState().displayName(), "Mine") << c.ref;
        EXPECT_EQ(p->kitState().isEdited(), c.edited) << c.ref;
    }
    // The whole reference written back restores an unedited identity.
    source->kitState().applyKit(halden::KitSource::user, "Mine", source->kitState().currentValues(), false);
    auto p = makeStandalone();
    load(*p, *savedXml(*source));
    EXPECT_EQ(p->kitState().displayName(), "Mine");
    EXPECT_FALSE(p->kitState().isEdited());
}

TEST(Presets, AppliedWhilePlayingKeepsTheTransportAndTheEditor) {
    auto source = editedProcessor();
    const auto preset = source->createPresetXml();
    // A preset carries the sound and the pattern but not the window, output routing, MIDI option
    // or kit source, which belong to the session.
    for (const char* absent : {"uiScale", "uiW", "separateOutputs", "midiOut", "kitSource"})
        EXPECT_FALSE(preset->hasAttribute(absent)) << absent;

    auto p = makeStandalone();
    p->play();
    p->setEditorSize(500, 400);
    // A property that the preset knows nothing about; it must survive when the parameter state is
    // replaced.
    p->state().state.setProperty("view", "compact", nullptr);
    const auto before = p->copyPattern();
    ASSERT_TRUE(p->applyPresetXml(*preset));
    const auto after = p->copyPattern();
    EXPECT_TRUE(after.started);
    // An unchanged generation means the running sequencer is not restarted. This differs from
    // setPattern, which stops the transport and raises the count.
    EXPECT_EQ(after.generation, before.generation);
    EXPECT_EQ(after.lane, source->copyPattern().lane);
    EXPECT_EQ(p->editorSize(), juce::Point<int>(500, 400));
    // The source had MIDI output on, so false here shows that the option did not travel with the
    // preset.
    EXPECT_FALSE(p->midiOutput());
    EXPECT_EQ(p->state().state.getProperty("view").toString(), "compact");
    EXPECT_EQ(p->state().getRawParameterValue("sd_tune")->load(),
              source->state().getRawParameterValue("sd_tune")->load());
}

TEST(Presets, FileRoundTripOnDiskAndRefusals) {
    auto source = editedProcessor();
    // Deletes its file when it goes out of scope, also when an assertion ends the test early.
    const juce::TemporaryFile temp(".korvopreset");
    ASSERT_TRUE(temp.getFile().replaceWithText(halden::presetToText(*source)));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(temp.getFile().loadFileAsData(bytes));

    auto p = makeStandalone();
    const auto reply = halden::presetFromBytes(*p, bytes);
    // The second argument asks for JSON on one line, which the literal must match, spaces
    // included.
    EXPECT_EQ(juce::JSON::toString(reply, true), R"({"msg": "Loaded", "reload": true})");
    EXPECT_EQ(p->copyPattern().lane, source->copyPattern().lane);

    // Each edit replaces the exact text of an attribute. If the writer changed its spelling,
    // nothing would be replaced, the preset would load and the message check would fail. The last
    // row has a correct outer element but no content, which counts as damaged and not as a foreign
    // file.
    const std::pair<juce::String, const char*> refused[] = {
        {bytes.toString().replace("format=\"1\"", "format=\"2\""), "Made by a newer Korvo"},
        {bytes.toString().replace("kind=\"preset\"", "kind=\"sound\""), "Not a Korvo preset"},
        {bytes.toString().replace("bpm=\"97.25\"", "bpm=\"20\""), "Damaged preset"},
        {"<HaldenWorks format=\"1\" product=\"Korvo\" kind=\"preset\" version=\"1.4.7\"/>", "Damaged preset"},
    };
    for (const auto& [text, message] : refused) {
        auto target = makeStandalone();
        const auto before = fingerprint(*target);
        // Built from the byte count, so no terminating zero is passed along.
        const juce::MemoryBlock data(text.toRawUTF8(), text.getNumBytesAsUTF8());
        EXPECT_EQ(halden::presetFromBytes(*target, data)["msg"].toString(), message);
        EXPECT_EQ(fingerprint(*target), before) << message;
    }
}

TEST(RenderClone, CopiesTheStateAndPlaysAtTheTempo) {
    auto source = editedProcessor();
    // The source is switched off, stopped and at 97.25 BPM. The clone must still come out enabled,
    // started and at the tempo asked for, with the same lanes.
    source->setSequencerEnabled(false);
    auto clone = source->makeRenderClone(140.0);
    // A borrowed view for reading the pattern; clone remains the owner.
    auto* korvo = dynamic_cast<KorvoProcessor*>(clone.get());
    ASSERT_NE(korvo, nullptr);
    const auto pattern = korvo->copyPattern();
    EXPECT_EQ(pattern.bpm, 140.0);
    EXPECT_TRUE(pattern.enabled);
    EXPECT_TRUE(pattern.started);
    EXPECT_EQ(pattern.lane, source->copyPattern().lane);
    // Called on the source but acting on the processor passed in, so the clone is the one that
    // stops.
    source->stopSequencer(*clone);
    EXPECT_FALSE(korvo->copyPattern().started);
}

} // namespace

namespace {

TEST(StateFormat, SaveLoadSaveIsStable) {
    for (bool edited : {false, true}) {
        auto source = edited ? editedProcessor() : makeStandalone();
        const auto first = savedXml(*source);
        auto copy = makeStandalone();
        load(*copy, *first);
        // Loading a second time lands on a processor that already holds this state, so anything
        // that accumulated from one load to the next would show in the saved text.
        load(*copy, *first);
        const auto second = savedXml(*copy);
        EXPECT_EQ(second->toString(), first->toString()) << edited;
    }
}

} // namespace

namespace {

// Text that is not valid UTF-8 is refused before any XML reader sees it.
TEST(StateFormat, MalformedTextIsRefusedWithoutReading) {
    auto source = editedProcessor();
    auto preset = halden::presetToText(*source);
    juce::MemoryBlock bytes(preset.toRawUTF8(), preset.getNumBytesAsUTF8());
    // Opens an XML comment and then breaks off inside a character: 0xE2 announces a sequence of
    // three bytes, but only two are there. A reader trusting that length would look beyond the end
    // of the data.
    const char broken[] = {'<', '!', '-', '-', static_cast<char>(0xE2), static_cast<char>(0x82)};
    bytes.append(broken, sizeof(broken));
    auto p = makeStandalone();
    const auto before = fingerprint(*p);
    // The bytes before the broken tail form a complete, valid preset, so the refusal must come
    // from checking the whole text.
    EXPECT_EQ(halden::presetFromBytes(*p, bytes)["msg"].toString(), "Not a Korvo preset");

    // The framework's envelope: magic number, text length, text with its terminator.
    const auto text = savedXml(*source)->toString() + "<!--";
    juce::MemoryBlock state;
    juce::MemoryOutputStream out(state, false);
    out.writeInt(0x21324356);
    // The length covers the text, the six broken bytes and the closing zero. It agrees with what
    // is written below, so the envelope itself gives no cause for refusal.
    out.writeInt(static_cast<int>(text.getNumBytesAsUTF8() + sizeof(broken) + 1));
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.write(broken, sizeof(broken));
    out.writeByte(0);
    // Flushing trims the block to the bytes written. The stream may have reserved more while
    // growing, and getSize on the next line must not include that.
    out.flush();
    p->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // The fingerprint was taken before the preset attempt, so this covers both refusals.
    EXPECT_EQ(fingerprint(*p), before);
}

} // namespace
} // namespace halden
