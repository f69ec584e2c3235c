/*
 * Checks how a processor's whole state is written, read back and refused, in the host's binary
 * form, as preset text and as a state file. Most tests start from editedProcessor(), take its
 * document with savedXml(), change it and hand it to another processor with load(). The outcome is
 * judged with fingerprint() and by comparing patterns directly, since a refused document must
 * leave its target as it was. The edits address elements of the edited processor's document by
 * position and by value, so a change to editedProcessor() can reach into many cases. Later tests
 * add the pattern bank and the song through editBank().
 */
#include "KorvoProcessor.h"
#include "PresetFile.h"
#include "ProcessorTestSupport.h"
#include "StateFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace halden {
namespace {

using namespace test;

// Goes through getStateInformation() as a host does, so the binary envelope is exercised too. The
// caller owns the returned element.
std::unique_ptr<juce::XmlElement> savedXml(KorvoProcessor& p) {
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

// Reports no result: a refused document shows only in that the processor stays as it was.
void load(KorvoProcessor& p, const juce::XmlElement& xml) {
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Everything a state carries, as text, to compare processors.
juce::String fingerprint(KorvoProcessor& p) {
    // Transport does not enter the text: the round trip compares a playing processor with a
    // stopped one and expects equal fingerprints. Each parameter must carry an ID, as the cast is
    // used without a test.
    juce::String s;
    for (auto* parameter : p.getParameters())
        s << dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter)->paramID << "=" << parameter->getValue()
          << ";";
    auto xml = savedXml(p);
    if (auto* seq = xml->getChildByName("SEQUENCER"))
        s << seq->toString();
    // These elements can be absent from a document, hence the test for null before each is added.
    for (const char* element : {"LEARN", "PATTERNS", "SONG"})
        if (auto* child = xml->getChildByName(element))
            s << child->toString();
    s << p.editorScale() << "," << p.editorSize().x << "," << p.editorSize().y << ","
      << static_cast<int>(p.midiOutput()) << p.kitState().displayName();
    return s;
}

// The names of a lane's step detail rows, pattern and fill.
constexpr const char* kDetailRowNames[] = {"chance",     "cond",     "timing",     "repeats",
                                           "fillchance", "fillcond", "filltiming", "fillrepeats"};

// Every step of lanes 0 to 14 gets a detail of its own (chance 0 and 100,
// timing -50 and 50, every kind of condition and all four repeats occur on
// lane 0), the fill steps too; each of those lanes a fade from 25 up, and the
// pattern a seed with its top bit set. Lane 15 keeps its defaults.
void editDetails(KorvoProcessor& p) {
    // Lanes 0 to 14 are edited and 15 is left out, so a test can also check that a lane with
    // defaults writes no detail attributes.
    constexpr int kConditions[] = {korvo::kConditionAlways,    korvo::kConditionFill,      korvo::kConditionNotFill,
                                   korvo::kConditionFirst,     korvo::kConditionNotFirst,  korvo::loopCondition(1, 2),
                                   korvo::loopCondition(2, 2), korvo::loopCondition(3, 5), korvo::loopCondition(8, 8)};
    auto detail = [&](int v, int s) {
        korvo::StepDetail d;
        // The remainders keep each field in its range: chance 0 to 100, timing -50 to 50, repeats
        // 1 to 4. On lane 0, step 31 gives 403 % 101 = 100 for the chance, and step 55 gives 605 %
        // 101 - 50 = 50 for the timing.
        d.chance = static_cast<uint8_t>((v * 7 + s * 13) % 101);
        d.condition = static_cast<uint8_t>(kConditions[static_cast<size_t>(v + s) % std::size(kConditions)]);
        d.timing = static_cast<int8_t>((v * 5 + s * 11) % 101 - 50);
        d.repeats = static_cast<uint8_t>(1 + (v + s * 3) % 4);
        return d;
    };
    auto pattern = p.copyPattern();
    for (int v = 0; v < korvo::kLanes - 1; ++v) {
        const auto lane = static_cast<size_t>(v);
        for (int s = 0; s < korvo::kMaxSteps; ++s)
            pattern.detail[lane][static_cast<size_t>(s)] = detail(v, s);
        // The shifted arguments give a fill step other details than the pattern step of the same
        // number, so rows swapped between the two would show. On lane 0, step 0 has a chance of 0
        // in the pattern and 34 in the fill.
        for (int s = 0; s < korvo::kFillSteps; ++s)
            pattern.filldetail[lane][static_cast<size_t>(s)] = detail(v + 3, s + 1);
        // From 25 on lane 0 up to 95 on lane 14, within the 25 to 100 that a document may hold.
        pattern.repeatFade[lane] = static_cast<uint8_t>(korvo::kMinRepeatFade + v * 5);
    }
    pattern.seed = 0x80c0ffee;
    p.setPattern(pattern);
}

// A processor with every kind of field moved off its default.
std::unique_ptr<KorvoProcessor> editedProcessor() {
    // The tests for refused documents and presets rely on particular values set here, so look for
    // uses of a value before changing it.
    auto p = makeStandalone();
    int i = 0;
    for (auto* parameter : p->getParameters()) {
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter)->paramID;
        // Turning this switch on requests a fill, so it is an action and not a setting to be moved
        // about.
        if (id == "fill")
            continue;
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        const auto range = ranged->getNormalisableRange();
        // Picks a whole number from start to end, both included, and converts it because the
        // setter wants a value from 0 to 1. For a range of 0 to 127 and i = 20 this is 140 % 128 =
        // 12. The counter moves only for parameters that are set.
        ranged->setValueNotifyingHost(ranged->convertTo0to1(static_cast<float>(
            static_cast<int>(range.start) + (i++ * 7) % (static_cast<int>(range.end - range.start) + 1))));
    }
    juce::String velocities, fillVelocities;
    // Two hexadecimal digits for each step, from 01 to 7f. The 1 added after the remainder keeps
    // out 00, which a document may not hold.
    for (int s = 0; s < 64; ++s)
        velocities << juce::String::toHexString(1 + (s * 5) % 127).paddedLeft('0', 2);
    for (int s = 0; s < 16; ++s)
        fillVelocities << juce::String::toHexString(1 + (s * 9) % 127).paddedLeft('0', 2);
    // The low word is multiplied in 64 bits, since sixteen times 0x12345678 no longer fits in 32,
    // and the remainder brings it back below 0xFFFFFFFF. Lengths run from 1 to 61 and rates from 0
    // to 5.
    for (int v = 0; v < korvo::kLanes; ++v)
        p->setLane({v, static_cast<juce::int64>(0x12345678) * (v + 1) % 0xFFFFFFFF, v * 1000, 1 + v * 4, v % 6,
                    0x0000FFFF, v, velocities, 0x8001 + v, 0x8000, fillVelocities});
    // The preset test replaces the text bpm="97.25" and the learned controls test expects this
    // number. With another tempo that replacement would find nothing and leave the preset intact.
    p->setBpm(97.25);
    p->setSwing(0.6125);
    p->setAccentAmount(0.33);
    p->setSolos(0x0421);
    p->setSequencerEnabled(false);
    p->setEditorScale(1.25f);
    p->setEditorSize(900, 640);
    p->setMidiOutput(true);
    // Works on a copy of the current pattern and so keeps the lanes and the tempo set above.
    editDetails(*p);
    // A controller of each input, on two channels, and a note.
    korvo::MidiLearnMap map;
    // Channels count from 0 here and from 1 in the document. The order matters: the refusal cases
    // pick MAP elements by position, with 0 as controller 74, 1 as the 14-bit pair, 2 as a
    // relative controller and 4 as a note.
    const std::tuple<const char*, int, korvo::LearnInput, int> learned[] = {
        {"bd_tune", 0, korvo::LearnInput::controller, 74},    {"sd_decay", 15, korvo::LearnInput::controller14, 7},
        {"dly_time", 0, korvo::LearnInput::relativeTwos, 16}, {"rev_level", 2, korvo::LearnInput::relativeOffset, 17},
        {"mute_ch", 9, korvo::LearnInput::note, 42},          {"play", 0, korvo::LearnInput::note, 0},
        {"solo_cy", 0, korvo::LearnInput::controller, 119},   {"kit_next", 0, korvo::LearnInput::note, 127},
    };
    // The names must be ones that parseLearnTarget() knows, because its result is dereferenced
    // directly.
    for (const auto& [target, channel, input, number] : learned)
        map.learn(
            {static_cast<uint8_t>(channel), input, static_cast<uint8_t>(number), *korvo::parseLearnTarget(target)});
    p->learnedControls().setMap(map);
    return p;
}

// The element's "LEARN" child, which the documents of version 5 on have.
juce::XmlElement* learnOf(juce::XmlElement& x) { return x.getChildByName("LEARN"); }

// The document as an older version wrote it: without the learned controls.
void asVersion(juce::XmlElement& x, int version) {
    // The child has to go along with the version number: a version 4 document that still has LEARN
    // is refused.
    x.removeChildElement(learnOf(x), true);
    x.setAttribute("version", version);
}

TEST(StateFormat, RoundTripRestoresEverythingAndStops) {
    auto original = editedProcessor();
    // One processor plays while it is saved and the other while it is loaded, so the stopped
    // transport checked below must come from the load itself.
    original->play();
    juce::MemoryBlock block;
    original->getStateInformation(block);

    auto restored = makeStandalone();
    restored->play();
    restored->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(fingerprint(*restored), fingerprint(*original));
    EXPECT_FALSE(restored->copyPattern().started);
    // Fingerprints are made by the same writer on both sides, so a field that it left out would be
    // missing from both and go unnoticed. Comparing the patterns field by field closes that gap.
    const auto a = original->copyPattern(), b = restored->copyPattern();
    EXPECT_EQ(a.lane, b.lane);
    EXPECT_EQ(a.accent, b.accent);
    EXPECT_EQ(a.vel, b.vel);
    EXPECT_EQ(a.fill, b.fill);
    EXPECT_EQ(a.fillacc, b.fillacc);
    EXPECT_EQ(a.fillvel, b.fillvel);
    EXPECT_EQ(a.bpm, b.bpm);
    EXPECT_EQ(a.swing, b.swing);
    EXPECT_EQ(a.accentAmount, b.accentAmount);
    EXPECT_EQ(a.solos, b.solos);
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(restored->state().getRawParameterValue("fill_every")->load(),
              original->state().getRawParameterValue("fill_every")->load());
}

TEST(StateFormat, StepDetailsFadesAndSeedRoundTrip) {
    auto original = makeStandalone();
    // A length of 32 and an accent on a lane that also gets details, so the two kinds of data are
    // saved side by side.
    original->setLane({2, 0x0F0F, 0, 32, 3, 0x0101});
    editDetails(*original);
    const auto xml = savedXml(*original);
    const auto* seq = xml->getChildByName("SEQUENCER");
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->getStringAttribute("seed"), "80c0ffee");
    // Two digits for each step: 64 steps make 128 characters and 16 fill steps make 32. Lane 15
    // kept its defaults and has none of these rows.
    for (const char* row : kDetailRowNames) {
        EXPECT_EQ(seq->getStringAttribute(juce::String(row) + "0").length(),
                  juce::String(row).startsWith("fill") ? 32 : 128)
            << row;
        EXPECT_FALSE(seq->hasAttribute(juce::String(row) + "15")) << row;
    }
    EXPECT_EQ(seq->getStringAttribute("fade0"), "25");
    EXPECT_FALSE(seq->hasAttribute("fade15"));

    auto restored = makeStandalone();
    // The target first gets details on lane 15, the lane for which the document has no rows.
    // Loading must therefore reset what a document leaves out, and not merely overwrite what it
    // names.
    restored->setPattern([] {
        korvo::Pattern other;
        other.seed = 7;
        other.detail[15][3].chance = 1;
        other.repeatFade[15] = 50;
        return other;
    }());
    load(*restored, *xml);
    const auto a = original->copyPattern(), b = restored->copyPattern();
    EXPECT_EQ(a.detail, b.detail);
    EXPECT_EQ(a.filldetail, b.filldetail);
    EXPECT_EQ(a.repeatFade, b.repeatFade);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_TRUE(korvo::sameEditedContent(a, b));
}

TEST(StateFormat, FreshProcessorWritesTheDefaults) {
    auto p = makeStandalone();
    const auto xml = savedXml(*p);
    EXPECT_EQ(xml->getTagName(), "KorvoState");
    EXPECT_EQ(xml->getStringAttribute("version"), "6");
    EXPECT_EQ(xml->getStringAttribute("uiScale"), "1");
    EXPECT_FALSE(xml->hasAttribute("uiW"));
    EXPECT_EQ(xml->getStringAttribute("separateOutputs"), "0");
    EXPECT_EQ(xml->getStringAttribute("midiOut"), "0");
    EXPECT_EQ(xml->getStringAttribute("kitSource"), "factory");
    EXPECT_EQ(xml->getStringAttribute("kitName"), "Classic 8");
    EXPECT_EQ(xml->getStringAttribute("kitEdited"), "0");
    const auto* seq = xml->getChildByName("SEQUENCER");
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->getStringAttribute("lane0"), "0000000000000000");
    EXPECT_EQ(seq->getStringAttribute("seed"), "00000000");
    // Attributes that would only repeat a default are left out, while lanes and the seed are
    // written even when they are zero.
    for (const char* absent : {"vel0", "fill0", "fillacc0", "fillvel0", "fillEvery", "fade0"})
        EXPECT_FALSE(seq->hasAttribute(absent)) << absent;
    for (const char* row : kDetailRowNames)
        EXPECT_FALSE(seq->hasAttribute(juce::String(row) + "0")) << row;
    // LEARN is written even when empty, because an empty one tells the reader to clear the mapping
    // and a missing one belongs to older versions.
    ASSERT_NE(xml->getChildByName("LEARN"), nullptr);
    EXPECT_EQ(xml->getChildByName("LEARN")->getNumChildElements(), 0);
    EXPECT_EQ(xml->getChildByName("LEARN")->getNumAttributes(), 0);
    // The PARAM elements are direct children and are counted here, so a parameter added to the
    // state changes this number.
    EXPECT_EQ(xml->getNumChildElements(), 169);
}

TEST(StateFormat, Encodings) {
    auto p = makeStandalone();
    // One step at 7f and the others at 6e, which is 110. A single step off the default is enough
    // for the whole row to be written.
    juce::String velocities = "7f";
    for (int s = 1; s < 64; ++s)
        velocities << "6e";
    // Minus one for both halves of the lane sets all 64 steps. The fill row takes characters 2 to
    // 31 of the velocities, fifteen steps, after its own 7f, which makes sixteen.
    p->setLane({0, -1, -1, 16, 3, 0, 0, velocities, 0x8001, 0x0001, "7f" + velocities.substring(2, 32)});
    p->setLane({1, 0, 0, 16, 3});
    p->setFillEvery(8);
    auto pattern = p->copyPattern();
    // The first, second and last steps are changed, so both limits of the range and the position
    // of the last byte are covered.
    pattern.detail[2][0].timing = -50;
    pattern.detail[2][1].timing = 50;
    pattern.detail[2][63].timing = 1;
    pattern.filldetail[3][0].chance = 0;
    pattern.filldetail[3][15].condition = static_cast<uint8_t>(korvo::loopCondition(3, 4));
    pattern.filldetail[3][14].repeats = 4;
    pattern.repeatFade[4] = 99;
    pattern.seed = 0x00c0ffee;
    p->setPattern(pattern);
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

    // Each detail row on its own: a lane writes only the rows it changed.
    EXPECT_EQ(seq->getStringAttribute("seed"), "00c0ffee");
    // Timing is stored with 50 added, which keeps the bytes unsigned: -50 is 00, 50 is 64, the
    // default 0 is 32 and 1 is 33. With 61 defaults between them that makes 64 steps.
    EXPECT_EQ(seq->getStringAttribute("timing2"), "0064" + juce::String::repeatedString("32", 61) + "33");
    // The first fill step has a chance of 0; the other fifteen hold the default of 100, which is
    // 64 in hexadecimal.
    EXPECT_EQ(seq->getStringAttribute("fillchance3"), "00" + juce::String::repeatedString("64", 15));
    EXPECT_EQ(seq->getStringAttribute("fillcond3"), juce::String::repeatedString("00", 15) + "22");
    // Step 14 holds the four repeats, so there are fourteen defaults before it and one after it.
    EXPECT_EQ(seq->getStringAttribute("fillrepeats3"), juce::String::repeatedString("01", 14) + "0401");
    // Fades are written in decimal, unlike the rows and the seed.
    EXPECT_EQ(seq->getStringAttribute("fade4"), "99");
    for (const char* absent :
         {"chance2", "cond2", "repeats2", "filltiming2", "timing3", "fillchance2", "filltiming3", "fade2", "fade3"})
        EXPECT_FALSE(seq->hasAttribute(absent)) << absent;
}

TEST(StateFormat, RefusedDocumentsChangeNothing) {
    using Edit = std::function<void(juce::XmlElement&)>;
    // Borrowed from the document being edited. The cases that use it capture it by reference,
    // which holds because they all run inside this test.
    auto seq = [](juce::XmlElement& x) { return x.getChildByName("SEQUENCER"); };
    // Each case breaks one rule in a copy of a document that would load. The MAP positions follow
    // the list in editedProcessor().
    const std::pair<const char*, Edit> cases[] = {
        {"wrong tag", [](juce::XmlElement& x) { x.setTagName("OtherState"); }},
        {"version 7", [](juce::XmlElement& x) { x.setAttribute("version", 7); }},
        {"version 05", [](juce::XmlElement& x) { x.setAttribute("version", "05"); }},
        {"version 4 with LEARN", [](juce::XmlElement& x) { x.setAttribute("version", 4); }},
        {"LEARN twice", [](juce::XmlElement& x) { x.addChildElement(new juce::XmlElement(*learnOf(x))); }},
        {"LEARN with an attribute", [](juce::XmlElement& x) { learnOf(x)->setAttribute("count", 8); }},
        {"MAP of an unknown target",
         [](juce::XmlElement& x) { learnOf(x)->getChildElement(0)->setAttribute("target", "bd_colour"); }},
        {"MAP of controller 0",
         [](juce::XmlElement& x) {
             // MAP 4 is a note, and number 0 is legal for a note. Its input has to become a
             // controller before 0 breaks a rule.
             learnOf(x)->getChildElement(4)->setAttribute("input", "cc");
             learnOf(x)->getChildElement(4)->setAttribute("number", 0);
         }},
        {"MAP of channel 0", [](juce::XmlElement& x) { learnOf(x)->getChildElement(0)->setAttribute("channel", 0); }},
        {"MAP of channel 17", [](juce::XmlElement& x) { learnOf(x)->getChildElement(0)->setAttribute("channel", 17); }},
        {"MAP of channel 01",
         [](juce::XmlElement& x) { learnOf(x)->getChildElement(0)->setAttribute("channel", "01"); }},
        {"MAP of controller 120",
         [](juce::XmlElement& x) { learnOf(x)->getChildElement(0)->setAttribute("number", 120); }},
        {"MAP of controller 32",
         [](juce::XmlElement& x) { learnOf(x)->getChildElement(0)->setAttribute("number", 32); }},
        {"MAP of note 128", [](juce::XmlElement& x) { learnOf(x)->getChildElement(4)->setAttribute("number", 128); }},
        {"14-bit MAP of controller 40",
         [](juce::XmlElement& x) { learnOf(x)->getChildElement(1)->setAttribute("number", 40); }},
        {"MAP of an unknown input",
         [](juce::XmlElement& x) { learnOf(x)->getChildElement(0)->setAttribute("input", "nrpn"); }},
        {"MAP without its number",
         [](juce::XmlElement& x) { learnOf(x)->getChildElement(0)->removeAttribute("number"); }},
        {"MAP with a fifth attribute",
         [](juce::XmlElement& x) { learnOf(x)->getChildElement(0)->setAttribute("pickup", 1); }},
        {"MAP with a child",
         [](juce::XmlElement& x) { learnOf(x)->getChildElement(0)->addChildElement(new juce::XmlElement("MAP")); }},
        {"child of LEARN that is not MAP",
         [](juce::XmlElement& x) { learnOf(x)->getChildElement(2)->setTagName("MAPPING"); }},
        {"two MAPs of one target",
         [](juce::XmlElement& x) { learnOf(x)->getChildElement(1)->setAttribute("target", "bd_tune"); }},
        {"two MAPs of one source",
         [](juce::XmlElement& x) {
             // MAP 2 is already on the same channel as MAP 0, so with this input and number it
             // listens to the very same source while keeping a target of its own.
             auto* second = learnOf(x)->getChildElement(2);
             second->setAttribute("input", "cc");
             second->setAttribute("number", 74);
         }},
        {"a controller under a 14-bit MAP's fine half",
         [](juce::XmlElement& x) {
             // The 14-bit MAP on channel 16 takes controller 7 and, for its fine half, 7 + 32 =
             // 39. This moves MAP 0 onto that second controller.
             auto* other = learnOf(x)->getChildElement(0);
             other->setAttribute("channel", 16);
             other->setAttribute("number", 39);
         }},
        {"129 MAPs",
         [](juce::XmlElement& x) {
             auto* learn = learnOf(x);
             learn->deleteAllChildElements();
             // Each of its own target and source.
             for (int n = 0; n < 129; ++n) {
                 // Notes 0 to 127 fill channel 1 and the last MAP takes note 0 on channel 2. With
                 // targets and sources all different, only the count of 129 is wrong.
                 auto* m = learn->createNewChildElement("MAP");
                 const auto id = korvo::kParameters[static_cast<size_t>(n)].id;
                 // The text is built from a pointer and a length, so it does not depend on a
                 // terminator after the id.
                 m->setAttribute("target", juce::String(id.data(), id.size()));
                 m->setAttribute("channel", 1 + n / 128);
                 m->setAttribute("input", "note");
                 m->setAttribute("number", n % 128);
             }
         }},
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
    // The step details, fades and seed: each attribute of the edited
    // processor's document replaced by one that breaks its rule.
    const auto row = [](const char* first, const char* rest, int steps, const char* last = nullptr) {
        // Builds a row of the given number of steps, with an own value for the first and, if last
        // is given, for the final one. Sixteen steps with a last value are 1 + 14 + 1; without it
        // they are 1 + 15.
        return first + juce::String::repeatedString(rest, steps - (last ? 2 : 1)) + (last ? last : "");
    };
    // Lane 3 has details in the source, so these replace attributes that exist. Rows are one step
    // short or long, hold a character that is no digit, or step just outside a range: 65 is 101,
    // above the top chance of 100 and a timing of 51. Bad values stand at the first or the last
    // step, so a reader that checks only part of a row fails.
    const std::pair<const char*, juce::String> badAttributes[] = {
        {"chance3", row("64", "64", 63)},
        {"chance3", row("64", "64", 65)},
        {"fillchance3", row("64", "64", 64)},
        {"timing3", row("zz", "32", 64)},
        {"filltiming3", row("32", "32", 16, "3g")},
        {"cond3", row("00", "00", 64).replace("0", "O")},
        {"chance3", row("65", "64", 64)},
        {"chance3", row("64", "64", 64, "65")},
        {"fillchance3", row("ff", "64", 16)},
        {"timing3", row("65", "32", 64)},
        {"filltiming3", row("32", "32", 16, "65")},
        {"repeats3", row("00", "01", 64)},
        {"repeats3", row("05", "01", 64)},
        {"fillrepeats3", row("01", "01", 16, "00")},
        {"cond3", row("05", "00", 64)},
        {"cond3", row("0f", "00", 64)},
        {"cond3", row("48", "00", 64)},
        {"fillcond3", row("00", "00", 16, "0f")},
        {"fade3", "24"},
        {"fade3", "101"},
        {"fade3", "50.5"},
        {"fade3", ""},
        {"seed", "1234567"},
        {"seed", "123456789"},
        {"seed", "1234567x"},
        {"seed", "-1234567"},
    };
    auto source = editedProcessor();
    const auto good = savedXml(*source);
    // Loads one broken copy into a new target and expects no trace of it. The target and the copy
    // are made anew for each case, so no case can lean on the one before.
    auto refuse = [&good](const Edit& edit, const juce::String& what) {
        auto target = makeStandalone();
        // These values differ both from the defaults and from the document, so a load that stopped
        // halfway or reset the processor first would be noticed.
        target->setBpm(133.0);
        target->setEditorScale(0.75f);
        target->kitState().setCustom();
        auto pattern = target->copyPattern();
        pattern.detail[3][0].timing = 20;
        pattern.repeatFade[3] = 40;
        pattern.seed = 99;
        target->setPattern(pattern);
        // Taken after the last change to the target and before the load, so it holds exactly what
        // must survive.
        const auto before = fingerprint(*target);
        const auto patternBefore = target->copyPattern();
        // A deep copy, which keeps the good document whole for the next case.
        juce::XmlElement bad(*good);
        edit(bad);
        load(*target, bad);
        EXPECT_EQ(fingerprint(*target), before) << what;
        EXPECT_TRUE(korvo::sameEditedContent(target->copyPattern(), patternBefore)) << what;
    };
    for (const auto& [what, edit] : cases)
        refuse(edit, what);
    // Setting an attribute that exists replaces its value, so the document stays complete apart
    // from the one that is broken.
    for (const auto& bad : badAttributes)
        refuse([&](juce::XmlElement& x) { seq(x)->setAttribute(bad.first, bad.second); },
               juce::String(bad.first) + "=" + bad.second);
    // The seed is required in the current version, although a version 3 document loads without it.
    refuse([&](juce::XmlElement& x) { seq(x)->removeAttribute("seed"); }, "seed missing");
    // Eleven bytes without the binary envelope, so this has to be turned down before there is any
    // XML to judge.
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
    // Reduces the document to what version 2 had: no accents and no accent amount. After loading
    // they must hold their defaults, no accents and an amount of 0.5, although the source had
    // accents.
    for (int v = 0; v < korvo::kLanes; ++v)
        seq->removeAttribute("accent" + juce::String(v));
    seq->removeAttribute("accentAmount");

    asVersion(*xml, 2);
    auto two = makeStandalone();
    load(*two, *xml);
    EXPECT_EQ(two->copyPattern().lane, source->copyPattern().lane);
    EXPECT_EQ(two->copyPattern().accent[1], 0u);
    EXPECT_EQ(two->copyPattern().accentAmount, 0.5);

    // The same document goes one version further back. LEARN has gone already, so only the number
    // and the two send parameters need to change.
    xml->setAttribute("version", 1);
    // A version 1 document that has bd_rev is refused, so the element must be removed and not
    // merely zeroed. The reader fills in 0 for what is absent.
    xml->removeChildElement(xml->getChildByAttribute("id", "bd_rev"), true);
    xml->removeChildElement(xml->getChildByAttribute("id", "bd_dly"), true);
    auto one = makeStandalone();
    load(*one, *xml);
    EXPECT_EQ(one->copyPattern().lane, source->copyPattern().lane);
    EXPECT_EQ(one->state().getRawParameterValue("bd_rev")->load(), 0.0f);
    EXPECT_EQ(one->state().getRawParameterValue("bd_dly")->load(), 0.0f);
    EXPECT_EQ(one->state().getRawParameterValue("sd_tune")->load(),
              source->state().getRawParameterValue("sd_tune")->load());
}

// A version 3 document plays as it always did: the detail attributes are
// not read, not even broken ones, and the loaded steps have no details.
TEST(StateFormat, VersionThreeLeavesDetailsUnread) {
    auto source = editedProcessor();
    auto xml = savedXml(*source);
    asVersion(*xml, 3);
    auto* seq = xml->getChildByName("SEQUENCER");
    // Without a seed, and with these three broken values, the document would be refused as version
    // 6. That it loads shows that none of them is looked at.
    seq->removeAttribute("seed");
    seq->setAttribute("chance15", "zz");
    seq->setAttribute("fillrepeats15", "00");
    seq->setAttribute("fade15", "7");

    auto p = makeStandalone();
    // The target starts with details of its own. They must be gone after the load, so leaving the
    // attributes unread does not mean leaving the old details in place.
    editDetails(*p);
    load(*p, *xml);
    const auto loaded = p->copyPattern(), expected = source->copyPattern();
    // An untouched pattern supplies the expected defaults, so they are not spelled out here.
    const korvo::Pattern fresh;
    EXPECT_EQ(loaded.lane, expected.lane);
    EXPECT_EQ(loaded.accent, expected.accent);
    EXPECT_EQ(loaded.vel, expected.vel);
    EXPECT_EQ(loaded.bpm, expected.bpm);
    EXPECT_EQ(loaded.detail, fresh.detail);
    EXPECT_EQ(loaded.filldetail, fresh.filldetail);
    EXPECT_EQ(loaded.repeatFade, fresh.repeatFade);
    EXPECT_EQ(loaded.seed, 0u);
    // Saved again, it is a version 6 document without detail rows.
    const auto again = savedXml(*p);
    EXPECT_EQ(again->getStringAttribute("version"), "6");
    EXPECT_EQ(again->getChildByName("SEQUENCER")->getStringAttribute("seed"), "00000000");
    EXPECT_FALSE(again->getChildByName("SEQUENCER")->hasAttribute("chance0"));
}

// A session's state carries its learned controls; one from before them
// leaves the mapping the session has, and one with an empty "LEARN" clears it.
TEST(StateFormat, LearnedControlsRoundTripAndOlderStatesKeepTheSessions) {
    auto source = editedProcessor();
    auto xml = savedXml(*source);
    auto p = makeStandalone();
    load(*p, *xml);
    EXPECT_TRUE(p->learnedControls().map() == source->learnedControls().map());
    EXPECT_EQ(p->learnedControls().map().count, 8);
    // Equal text also means the same MAP order and the same number format after a round trip,
    // which the comparison of the maps alone might not tell.
    EXPECT_EQ(savedXml(*p)->getChildByName("LEARN")->toString(), xml->getChildByName("LEARN")->toString());

    // A copy, because the current version of the document is needed again further down with its
    // LEARN element.
    auto older = std::make_unique<juce::XmlElement>(*xml);
    asVersion(*older, 4);
    auto fresh = makeStandalone();
    // One mapping that the source does not have, so a kept map can be told from one that was
    // loaded and from an empty one.
    korvo::MidiLearnMap own;
    own.learn({0, korvo::LearnInput::note, 60, {korvo::LearnAction::play, 0}});
    fresh->learnedControls().setMap(own);
    load(*fresh, *older);
    EXPECT_EQ(fresh->copyPattern().bpm, 97.25); // it did load
    EXPECT_TRUE(fresh->learnedControls().map() == own);

    // The element stays and only its children go. That is the difference from the older document
    // above, where the element itself was missing.
    learnOf(*xml)->deleteAllChildElements();
    load(*fresh, *xml);
    EXPECT_EQ(fresh->learnedControls().map().count, 0);
}

TEST(StateFormat, GeometryAndOptionsAreClamped) {
    auto source = makeStandalone();
    auto xml = savedXml(*source);
    // Editor size and scale do not affect the sound, and here a number out of range is clamped
    // instead of refusing the document: 3 becomes 2, 10000 becomes 8192 and -4 becomes 0.
    xml->setAttribute("uiScale", 3);
    xml->setAttribute("uiW", 10000);
    xml->setAttribute("uiH", -4);
    xml->setAttribute("separateOutputs", 1);
    auto p = makeStandalone();
    load(*p, *xml);
    EXPECT_EQ(p->editorScale(), 2.0f);
    EXPECT_EQ(p->editorSize(), juce::Point<int>(8192, 0));
    EXPECT_FALSE(p->separateOutputs()); // the standalone has no voice buses

    // The same document has its request honoured here, so the false above comes from the kind of
    // processor and not from the reading.
    auto plugin = makePlugin();
    load(*plugin, *xml);
    EXPECT_TRUE(plugin->separateOutputs());
}

TEST(StateFormat, KitIdentityWithoutKitSourceIsRecognised) {
    auto source = makeStandalone();
    source->kitState().applyKit(halden::KitSource::factory, "Long Boom", halden::factoryKitValues(*source, 1), true);
    auto xml = savedXml(*source);
    // Without the four attributes the reader has only the parameter values to go by. They match a
    // factory kit, so its name and source come back, unedited.
    for (const char* attribute : {"kitSource", "kitName", "kitEdited", "kitRef"})
        xml->removeAttribute(attribute);
    auto p = makeStandalone();
    load(*p, *xml);
    EXPECT_EQ(p->kitState().displayName(), "Long Boom");
    EXPECT_EQ(p->kitState().source(), halden::KitSource::factory);
    EXPECT_FALSE(p->kitState().isEdited());

    auto* level = xml->getChildByAttribute("id", "bd_level");
    // One value off is enough to match no factory kit, and the identity becomes custom. This holds
    // as long as 3 is not the kit's own level.
    level->setAttribute("value", 3);
    load(*p, *xml);
    EXPECT_EQ(p->kitState().source(), halden::KitSource::custom);
}

TEST(StateFormat, KitReferenceText) {
    auto source = makeStandalone();
    auto xml = savedXml(*source);
    // A reference is a list of the kit's values, to be compared with the loaded ones. The short
    // list 64,24 agrees as far as it goes and counts as unedited; 60 differs from the first value.
    // Text that is no proper list marks the kit as edited but neither loses its name nor refuses
    // the document.
    const struct {
        const char* ref;
        bool edited;
    } cases[] = {{"64,24", false}, {"60,24", true}, {"1e3", true}, {"", true}, {"64,,24", true}};
    for (const auto& c : cases) {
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
    // The identity was applied with the values it already had, so saving and loading must not turn
    // it into an edited one.
    auto p = makeStandalone();
    load(*p, *savedXml(*source));
    EXPECT_EQ(p->kitState().displayName(), "Mine");
    EXPECT_FALSE(p->kitState().isEdited());
}

TEST(Presets, AppliedWhilePlayingKeepsTheTransportAndTheEditor) {
    auto source = editedProcessor();
    const auto preset = source->createPresetXml();
    // These belong to the session and not to the sound, so a preset must not carry them to another
    // one.
    for (const char* absent : {"uiScale", "uiW", "separateOutputs", "midiOut", "kitSource"})
        EXPECT_FALSE(preset->hasAttribute(absent)) << absent;

    auto p = makeStandalone();
    // A transport, an editor size and a view of the session's own, each of which the preset has to
    // leave alone.
    p->play();
    p->setEditorSize(500, 400);
    p->state().state.setProperty("view", "compact", nullptr);
    const auto before = p->copyPattern();
    ASSERT_TRUE(p->applyPresetXml(*preset));
    const auto after = p->copyPattern();
    EXPECT_TRUE(after.started);
    // An unchanged generation means that the lanes go on from where they are. setPattern() raises
    // it and clears started, so applying a preset must not behave like a plain pattern load.
    EXPECT_EQ(after.generation, before.generation);
    EXPECT_EQ(after.lane, source->copyPattern().lane);
    EXPECT_EQ(after.detail, source->copyPattern().detail);
    EXPECT_EQ(after.filldetail, source->copyPattern().filldetail);
    EXPECT_EQ(after.repeatFade, source->copyPattern().repeatFade);
    EXPECT_EQ(after.seed, source->copyPattern().seed);
    EXPECT_EQ(p->editorSize(), juce::Point<int>(500, 400));
    // The source has MIDI output on, so a preset that carried the option would show here.
    EXPECT_FALSE(p->midiOutput());
    EXPECT_EQ(p->state().state.getProperty("view").toString(), "compact");
    EXPECT_EQ(p->state().getRawParameterValue("sd_tune")->load(),
              source->state().getRawParameterValue("sd_tune")->load());
}

TEST(Presets, FileRoundTripOnDiskAndRefusals) {
    auto source = editedProcessor();
    // The temporary file is deleted when this object goes out of scope, so the bytes are read
    // while it lives.
    const juce::TemporaryFile temp(".korvopreset");
    ASSERT_TRUE(temp.getFile().replaceWithText(halden::presetToText(*source)));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(temp.getFile().loadFileAsData(bytes));

    auto p = makeStandalone();
    const auto reply = halden::presetFromBytes(*p, bytes);
    // The whole reply is compared as text, so its keys, their order and the reload flag are all
    // fixed by this line.
    EXPECT_EQ(juce::JSON::toString(reply, true), R"({"msg": "Loaded", "reload": true})");
    EXPECT_TRUE(korvo::sameEditedContent(p->copyPattern(), source->copyPattern()));
    // The controller's mapping stays the session's: a preset has none.
    EXPECT_FALSE(bytes.toString().contains("LEARN"));
    EXPECT_EQ(p->learnedControls().map().count, 0);

    // The preset element with one attribute changed.
    auto withState = [&bytes](const char* attribute, const juce::String& value, bool inSequencer) {
        // Parsed anew on each call, so changes do not add up. The inner elements belong to root,
        // which lives until its text has been made.
        auto root = juce::parseXML(bytes.toString());
        auto* state = root->getChildByName("KorvoState");
        (inSequencer ? state->getChildByName("SEQUENCER") : state)->setAttribute(attribute, value);
        return root->toString();
    };
    // The message depends on how the text fails: a higher format or version is from a newer Korvo,
    // another kind is no preset, and the remaining failures are damage. Version 0 counts as damage
    // and not as an older document. A replacement that found nothing would leave the preset
    // intact, and the message check would then fail.
    const std::pair<juce::String, const char*> refused[] = {
        {bytes.toString().replace("format=\"1\"", "format=\"2\""), "Made by a newer Korvo"},
        {withState("version", "7", false), "Made by a newer Korvo"},
        {withState("version", "0", false), "Damaged preset"},
        {withState("seed", "0000000", true), "Damaged preset"},
        {withState("repeats0", juce::String::repeatedString("05", 64), true), "Damaged preset"},
        {bytes.toString().replace("kind=\"preset\"", "kind=\"sound\""), "Not a Korvo preset"},
        {bytes.toString().replace("bpm=\"97.25\"", "bpm=\"20\""), "Damaged preset"},
        {"<HaldenWorks format=\"1\" product=\"Korvo\" kind=\"preset\" version=\"1.4.7\"/>", "Damaged preset"},
    };
    for (const auto& [text, message] : refused) {
        auto target = makeStandalone();
        const auto before = fingerprint(*target);
        // The byte count leaves out the terminator, as for a file read from disk.
        const juce::MemoryBlock data(text.toRawUTF8(), text.getNumBytesAsUTF8());
        EXPECT_EQ(halden::presetFromBytes(*target, data)["msg"].toString(), message);
        EXPECT_EQ(fingerprint(*target), before) << message;
    }
}

TEST(StateFile, LoadsRefusesNewerAndDamaged) {
    auto source = editedProcessor();
    auto p = makeStandalone();
    EXPECT_EQ(halden::stateFromBytes(*p, halden::stateToBytes(*source))["msg"].toString(), "Loaded");
    EXPECT_TRUE(korvo::sameEditedContent(p->copyPattern(), source->copyPattern()));

    // Puts the edited document back into the binary envelope, so the refusal comes from its
    // content and not from a missing header. Each call saves the source again and starts clean.
    auto bytesWith = [&source](const std::function<void(juce::XmlElement&)>& edit) {
        auto xml = savedXml(*source);
        edit(*xml);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
        return block;
    };
    // One case for each message: a newer version, a rule broken inside, here a fade of 24 where 25
    // is the least, and a document of another kind.
    const std::pair<juce::MemoryBlock, const char*> refused[] = {
        {bytesWith([](juce::XmlElement& x) { x.setAttribute("version", 7); }), "Made by a newer Korvo"},
        {bytesWith([](juce::XmlElement& x) { x.getChildByName("SEQUENCER")->setAttribute("fade2", 24); }),
         "Damaged state"},
        {bytesWith([](juce::XmlElement& x) { x.setTagName("OtherState"); }), "Not a Korvo state"},
    };
    for (const auto& [bytes, message] : refused) {
        auto target = makeStandalone();
        const auto before = fingerprint(*target);
        EXPECT_EQ(halden::stateFromBytes(*target, bytes)["msg"].toString(), message);
        EXPECT_EQ(fingerprint(*target), before) << message;
    }
}

TEST(RenderClone, CopiesTheStateAndPlaysAtTheTempo) {
    auto source = editedProcessor();
    // Switched off in the source to show that the clone turns its sequencer on anyway. Likewise
    // the 140 must win over the source's tempo of 97.25.
    source->setSequencerEnabled(false);
    auto clone = source->makeRenderClone(140.0);
    // Only a view of the clone; the pointer above keeps ownership and has to outlive it.
    auto* korvo = dynamic_cast<KorvoProcessor*>(clone.get());
    ASSERT_NE(korvo, nullptr);
    const auto pattern = korvo->copyPattern();
    EXPECT_EQ(pattern.bpm, 140.0);
    EXPECT_TRUE(pattern.enabled);
    EXPECT_TRUE(pattern.started);
    EXPECT_EQ(pattern.lane, source->copyPattern().lane);
    // Called on the source with the clone as its argument: the clone is the one that stops.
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
        // Loaded twice on purpose: the second load meets a processor that already holds the state,
        // and anything added to instead of replaced would change the text below.
        load(*copy, *first);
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
    // Opens an XML comment that is never closed and ends in the first two bytes of a three-byte
    // UTF-8 sequence. A reader that looks for the comment's end would run off the text.
    const char broken[] = {'<', '!', '-', '-', static_cast<char>(0xE2), static_cast<char>(0x82)};
    bytes.append(broken, sizeof(broken));
    auto p = makeStandalone();
    const auto before = fingerprint(*p);
    EXPECT_EQ(halden::presetFromBytes(*p, bytes)["msg"].toString(), "Not a Korvo preset");

    // The framework's envelope: magic number, text length, text with its terminator.
    const auto text = savedXml(*source)->toString() + "<!--";
    juce::MemoryBlock state;
    juce::MemoryOutputStream out(state, false);
    out.writeInt(0x21324356);
    // The length covers the text, the six broken bytes and the terminator written after them, so
    // the header itself is consistent.
    out.writeInt(static_cast<int>(text.getNumBytesAsUTF8() + sizeof(broken) + 1));
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.write(broken, sizeof(broken));
    out.writeByte(0);
    // The stream may allocate more than it has written. Flushing trims the block, so getSize()
    // gives the true length.
    out.flush();
    p->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(fingerprint(*p), before);
}

// A bank of four patterns with names, the fourth selected, and a song.
void editBank(KorvoProcessor& p) {
    // setLane() edits the selected pattern, so selecting must come first. Pattern 3, for example,
    // gets the steps 0x8888 on lane 3 with length 11 and rate 3. Pattern 9 has steps but no name,
    // and the others carry a two-byte character.
    for (const int n : {0, 3, 9, 15}) {
        p.selectPattern(n);
        p.setLane({n % korvo::kLanes, 0x1111 << (n % 4), n, 8 + n, n % 6, 0x0f0f, 0});
        p.renamePattern(n, n == 9 ? juce::String() : "Part " + juce::String(n) + juce::String::fromUTF8(" \xc3\xa9"));
    }
    // A name alone has to be enough for a pattern to be saved.
    p.renamePattern(5, "Empty but named");
    p.selectPattern(3);
    p.setPatternChangeAtOnce(true);
    p.setSelectOctave(9);
    korvo::Song song;
    // The entries touch the limits that a document accepts, 16 repeats and pattern 15, and pattern
    // 0 comes twice, which is allowed in a song.
    song.on = true;
    song.loop = false;
    song.count = 4;
    song.entries[0] = {0, 16};
    song.entries[1] = {3, 1};
    song.entries[2] = {15, 2};
    song.entries[3] = {0, 1};
    p.setSong(song);
}

// The bank as a state keeps it: the request counter is the session's own.
korvo::PatternBank savedBank(const KorvoProcessor& p) {
    auto bank = p.patternBank();
    // Both fields are cleared so that two processors with different histories of requests can
    // still compare equal.
    bank.settings.requests = 0;
    bank.settings.requested = 0;
    return bank;
}

TEST(StateFormat, TheBankAndTheSongRoundTrip) {
    auto original = makeStandalone();
    editBank(*original);
    const auto xml = savedXml(*original);
    // The selected pattern is written in SEQUENCER itself. PATTERNS holds only the others: 0, 9
    // and 15 with steps, and 5 for its name.
    EXPECT_EQ(xml->getChildByName("SEQUENCER")->getStringAttribute("pattern"), "3");
    EXPECT_EQ(xml->getChildByName("PATTERNS")->getNumChildElements(), 4) << "the three others and a named empty one";
    auto restored = makeStandalone();
    load(*restored, *xml);
    const auto bank = savedBank(*restored);
    EXPECT_EQ(bank.selected, 3);
    EXPECT_EQ(bank.patterns, savedBank(*original).patterns);
    EXPECT_EQ(bank.names, savedBank(*original).names);
    // Names are kept as UTF-8 bytes, so the last character takes two of them here.
    EXPECT_EQ(bank.names[3], "Part 3 \xc3\xa9");
    EXPECT_EQ(bank.settings, savedBank(*original).settings);
    EXPECT_EQ(restored->copyPattern().lanes(), bank.patterns[3]) << "the editor shows the selected pattern";
    EXPECT_EQ(fingerprint(*restored), fingerprint(*original));

    // A preset carries the bank and the song as the state does.
    auto target = makeStandalone();
    ASSERT_TRUE(target->applyPresetXml(*original->createPresetXml()));
    EXPECT_EQ(savedBank(*target).patterns, bank.patterns);
    EXPECT_EQ(savedBank(*target).settings.song, bank.settings.song);
}

TEST(StateFormat, AnOlderStateIsTheFirstPatternOfAnEmptyBank) {
    auto source = makeStandalone();
    source->setLane({2, 0x0101, 0, 16, 3, 0, 0});
    auto xml = savedXml(*source);
    // Only the number changes: version 5 documents have LEARN already, and this source has no
    // further patterns or song to write.
    xml->setAttribute("version", 5);
    auto target = makeStandalone();
    // The target is filled first, so the empty bank below shows that the load cleared it.
    editBank(*target);
    load(*target, *xml);
    const auto bank = target->patternBank();
    // The old document names no selected pattern, so its steps go to pattern 0 and the selection
    // moves there from 3.
    EXPECT_EQ(bank.selected, 0);
    EXPECT_EQ(bank.patterns[0].lane[2], 0x0101u);
    for (size_t n = 1; n < korvo::kPatterns; ++n)
        EXPECT_EQ(bank.patterns[n], korvo::PatternLanes{}) << n;
    EXPECT_EQ(bank.names, (std::array<std::string, korvo::kPatterns>{}));
    EXPECT_EQ(bank.settings.song, korvo::Song{});
    // Minus one stands for no octave chosen.
    EXPECT_EQ(bank.settings.selectOctave, -1);
    // Version 5 has no bank: its elements make the document damaged.
    auto withPatterns = savedXml(*target);
    withPatterns->setAttribute("version", 5);
    // Even an empty element is enough to refuse the document, because version 5 does not know it.
    withPatterns->createNewChildElement("PATTERNS");
    const auto before = fingerprint(*target);
    load(*target, *withPatterns);
    EXPECT_EQ(fingerprint(*target), before);
}

TEST(StateFormat, BrokenBanksAndSongsAreRefusedWhole) {
    auto source = makeStandalone();
    // The cases need PATTERNS and SONG to edit; pattern 0 comes from here too, with its lane
    // lengths and rates.
    editBank(*source);
    const auto good = savedXml(*source);
    using Edit = std::function<void(juce::XmlElement&)>;
    auto seq = [](juce::XmlElement& x) { return x.getChildByName("SEQUENCER"); };
    auto patterns = [](juce::XmlElement& x) { return x.getChildByName("PATTERNS"); };
    auto pattern = [](juce::XmlElement& x, int i) { return x.getChildByName("PATTERNS")->getChildElement(i); };
    auto song = [](juce::XmlElement& x) { return x.getChildByName("SONG"); };
    // Several cases sit one past a limit: 24 characters for a name, octave 9, pattern 15, 16
    // repeats and 64 entries. A second element with index 3 is refused because the selected
    // pattern already stands in SEQUENCER.
    const std::pair<const char*, Edit> cases[] = {
        {"a selected pattern of 16", [&](juce::XmlElement& x) { seq(x)->setAttribute("pattern", 16); }},
        {"a selected pattern of -0", [&](juce::XmlElement& x) { seq(x)->setAttribute("pattern", "-0x"); }},
        {"an octave of 10", [&](juce::XmlElement& x) { seq(x)->setAttribute("selectOctave", 10); }},
        {"at once of 2", [&](juce::XmlElement& x) { seq(x)->setAttribute("atOnce", 2); }},
        {"an empty name", [&](juce::XmlElement& x) { seq(x)->setAttribute("name", ""); }},
        {"a name of 25 characters",
         [&](juce::XmlElement& x) { seq(x)->setAttribute("name", juce::String::repeatedString("n", 25)); }},
        {"a name with a tab", [&](juce::XmlElement& x) { pattern(x, 0)->setAttribute("name", "a\tb"); }},
        {"a pattern without its index", [&](juce::XmlElement& x) { pattern(x, 0)->removeAttribute("index"); }},
        {"a pattern of index 16", [&](juce::XmlElement& x) { pattern(x, 0)->setAttribute("index", 16); }},
        {"the selected pattern again", [&](juce::XmlElement& x) { pattern(x, 0)->setAttribute("index", 3); }},
        {"one pattern twice",
         [&](juce::XmlElement& x) {
             // Copies the first element's index onto the second, so each is valid alone and only
             // the pair is wrong.
             pattern(x, 1)->setAttribute("index", pattern(x, 0)->getStringAttribute("index"));
         }},
        {"a pattern without a lane's length", [&](juce::XmlElement& x) { pattern(x, 0)->removeAttribute("length4"); }},
        {"a pattern with a rate of 6", [&](juce::XmlElement& x) { pattern(x, 0)->setAttribute("rate0", 6); }},
        {"a pattern with short steps", [&](juce::XmlElement& x) { pattern(x, 0)->setAttribute("lane0", "0001"); }},
        {"a pattern with a child", [&](juce::XmlElement& x) { pattern(x, 0)->createNewChildElement("X"); }},
        {"a stranger among the patterns",
         [&](juce::XmlElement& x) { patterns(x)->createNewChildElement("SEQUENCER"); }},
        {"an attribute on the patterns", [&](juce::XmlElement& x) { patterns(x)->setAttribute("count", 4); }},
        {"two pattern elements", [&](juce::XmlElement& x) { x.addChildElement(new juce::XmlElement(*patterns(x))); }},
        {"two songs", [&](juce::XmlElement& x) { x.addChildElement(new juce::XmlElement(*song(x))); }},
        {"a song on of yes", [&](juce::XmlElement& x) { song(x)->setAttribute("on", "yes"); }},
        {"a song with a tempo", [&](juce::XmlElement& x) { song(x)->setAttribute("bpm", 120); }},
        {"an entry of pattern 16",
         [&](juce::XmlElement& x) { song(x)->getChildElement(0)->setAttribute("pattern", 16); }},
        {"an entry without its pattern",
         [&](juce::XmlElement& x) { song(x)->getChildElement(0)->removeAttribute("pattern"); }},
        {"an entry of 17 repeats",
         [&](juce::XmlElement& x) { song(x)->getChildElement(1)->setAttribute("repeats", 17); }},
        {"an entry of 0 repeats",
         [&](juce::XmlElement& x) { song(x)->getChildElement(1)->setAttribute("repeats", 0); }},
        {"an entry with more", [&](juce::XmlElement& x) { song(x)->getChildElement(1)->setAttribute("gap", 1); }},
        {"a stranger in the song", [&](juce::XmlElement& x) { song(x)->createNewChildElement("PATTERN"); }},
        {"65 entries",
         [&](juce::XmlElement& x) {
             // Four entries and 61 more make 65. Each copy is owned by the song it is added to.
             for (int i = 0; i < 61; ++i)
                 song(x)->addChildElement(new juce::XmlElement(*song(x)->getChildElement(0)));
         }},
    };
    for (const auto& [what, edit] : cases) {
        auto target = makeStandalone();
        // Steps in the selected pattern and a name on another one, so a loss on either side of the
        // bank would show.
        target->setLane({7, 0x5, 0, 16, 3, 0, 0});
        target->renamePattern(2, "Kept");
        const auto before = fingerprint(*target);
        const auto bankBefore = savedBank(*target);
        juce::XmlElement bad(*good);
        edit(bad);
        load(*target, bad);
        EXPECT_EQ(fingerprint(*target), before) << what;
        // The rest of the bank is compared directly as well, and not only through the saved text.
        EXPECT_EQ(savedBank(*target).names, bankBefore.names) << what;
        EXPECT_EQ(savedBank(*target).patterns, bankBefore.patterns) << what;
    }
    // The good document loads, 64 entries too.
    juce::XmlElement longest(*good);
    // Four entries and 60 more are exactly 64, the most a song may have. Together with the case of
    // 65 this pins the limit from both sides.
    for (int i = 0; i < 60; ++i)
        song(longest)->addChildElement(new juce::XmlElement(*song(longest)->getChildElement(0)));
    auto target = makeStandalone();
    load(*target, longest);
    EXPECT_EQ(target->patternBank().settings.song.count, 64);
}

} // namespace
} // namespace halden
