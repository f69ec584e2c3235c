/*
 * Checks that the host's parameter list, the parameter table and the engine agree on order, names,
 * ranges and defaults, then how values travel from host to engine. Tests look parameters up by
 * position or by id. ParameterReaders sits between the parameter state and the engine: feedChanged
 * passes on values that differ from those last sent, while mutes, fill and the note map are
 * queried from it directly. It keeps memory between calls, so the order of the calls in its tests
 * matters.
 */
#include "DrumEngine.h"
#include "KorvoProcessor.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

// The cast is to a reference, so a parameter without an id throws and fails the test. The index
// must lie within the list.
juce::String idAt(KorvoProcessor& p, int index) {
    return dynamic_cast<juce::AudioProcessorParameterWithID&>(*p.getParameters()[index]).paramID;
}

// The host sees the parameter table's rows in the table's order (whose
// fixed positions the model's tests pin), under the table's names.
TEST(ParameterSet, TheHostListIsTheParameterTable) {
    KorvoProcessor p;
    // The literal catches a row added to or removed from the table, which the comparison with the
    // table's own constant would let through.
    ASSERT_EQ(p.getParameters().size(), 167);
    ASSERT_EQ(p.getParameters().size(), korvo::kNumHostParameters);
    for (int index = 0; index < korvo::kNumHostParameters; ++index) {
        const auto& spec = korvo::kParameters[static_cast<size_t>(index)];
        // Built from pointer and length, so the table's text need not end in a zero.
        EXPECT_EQ(idAt(p, index), juce::String(spec.id.data(), spec.id.size())) << index;
        EXPECT_EQ(p.getParameters()[index]->getName(100), juce::String(spec.name.data(), spec.name.size())) << index;
    }
}

// The table splits at kNumSoundParameters: rows below it are integers of 0 to 127 or choices and
// have a value in the engine; the rest, mutes and fills, are known to the processor alone. A new
// engine holds its defaults, so comparing it with an untouched processor compares the two sets of
// defaults.
TEST(ParameterSet, KindsRangesAndDefaultsMatchTheEngine) {
    KorvoProcessor p;
    auto engine = korvo::DrumEngine::create();
    for (auto* parameter : p.getParameters()) {
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID&>(*parameter).paramID;
        const std::string key = id.toStdString();
        const int row = korvo::findParameter(key);
        // A negative row means the id is unknown; stopping here keeps it from being used as an
        // index.
        ASSERT_GE(row, 0) << key;
        const auto& spec = korvo::kParameters[static_cast<size_t>(row)];
        if (row < korvo::kNumSoundParameters && spec.kind == korvo::ParameterKind::integer) {
            auto* integer = dynamic_cast<juce::AudioParameterInt*>(parameter);
            ASSERT_NE(integer, nullptr) << key;
            EXPECT_EQ(integer->getRange().getStart(), 0) << key;
            EXPECT_EQ(integer->getRange().getEnd(), 127) << key;
            EXPECT_EQ(integer->get(), engine->value(row)) << key;
        } else if (row < korvo::kNumSoundParameters) {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter);
            ASSERT_NE(choice, nullptr) << key;
            EXPECT_EQ(choice->choices.size(), static_cast<int>(spec.choices.size())) << key;
            EXPECT_EQ(choice->getIndex(), engine->value(row)) << key;
        } else {
            EXPECT_TRUE(id.startsWith("mute_") || id == "fill" || id == "fill_every") << key;
        }
    }
    auto& state = p.state();
    const std::pair<const char*, float> defaults[] = {{"volume", 100.0f},   {"vel_depth", 127.0f}, {"bd_decay", 87.0f},
                                                      {"cy_decay", 70.0f},  {"hh_choke", 1.0f},    {"dly_time", 7.0f},
                                                      {"sd_snappy", 89.0f}, {"fill_every", 0.0f},  {"mute_sd", 0.0f}};
    // Raw values are plain, not scaled to 0..1. For a choice the value is the index, so 7 for
    // dly_time is the eighth entry.
    for (const auto& [id, value] : defaults)
        EXPECT_EQ(state.getRawParameterValue(id)->load(), value) << id;
}

TEST(ParameterSet, NamesAndChoices) {
    KorvoProcessor p;
    auto& state = p.state();
    const std::pair<const char*, const char*> names[] = {
        {"bd_tune", "BD Tune"},        {"sd_snappy", "SD Snappy"}, {"cy_dist_type", "CY Distortion"},
        {"hh_choke", "Choke"},         {"vel_depth", "Velocity"},  {"dly_pp", "DLY Ping-Pong"},
        {"mute_cp", "Mute Hand Clap"}, {"fill", "Fill"},           {"fill_every", "Fill every"},
        {"rev_hpf", "REV HPF"}};
    for (const auto& [id, name] : names)
        EXPECT_EQ(state.getParameter(id)->getName(100), name) << id;
    auto* time = dynamic_cast<juce::AudioParameterChoice*>(state.getParameter("dly_time"));
    ASSERT_NE(time, nullptr);
    // Index 7 is the default of dly_time. A choice is handled by its index, so reordering the list
    // would change what an existing value means.
    EXPECT_EQ(time->choices[7], "1/8.");
    EXPECT_EQ(time->choices[15], "1/32T");
    auto* every = dynamic_cast<juce::AudioParameterChoice*>(state.getParameter("fill_every"));
    // The order must match the bar counts that fillEveryBars returns: index 3 is 8 bars.
    EXPECT_EQ(every->choices.joinIntoString(","), "Off,2 bars,4 bars,8 bars,16 bars");
}

TEST(ParameterSet, KitAndVoiceQueries) {
    KorvoProcessor p;
    const auto kit = p.kitParameterIds();
    // Of the 167 parameters, the 16 mutes, fill, fill_every and note_map are not part of a kit:
    // 167 - 19 = 148.
    EXPECT_EQ(kit.size(), 148);
    EXPECT_TRUE(kit.contains("hh_choke"));
    for (const char* absent : {"note_map", "fill", "fill_every", "mute_bd"})
        EXPECT_FALSE(kit.contains(absent)) << absent;

    // Ids come in table order, and the set depends on the voice: voice 13 has no attack or tone.
    // Voices outside 0..15 give an empty list or name.
    EXPECT_EQ(p.voiceParameterIds(0).joinIntoString(","),
              "bd_tune,bd_attack,bd_decay,bd_tone,bd_drive,bd_dist_type,bd_level,bd_rev,bd_dly,bd_pan");
    EXPECT_EQ(p.voiceParameterIds(13).joinIntoString(","),
              "ch_tune,ch_decay,ch_drive,ch_dist_type,ch_level,ch_rev,ch_dly,ch_pan");
    EXPECT_TRUE(p.voiceParameterIds(16).isEmpty());
    EXPECT_TRUE(p.voiceParameterIds(-1).isEmpty());
    EXPECT_EQ(p.voiceId(11), "cp");
    EXPECT_EQ(p.voiceName(11), "Hand Clap");
    EXPECT_EQ(p.voiceName(16), "");
}

// feedChanged returns how many values it sent. The first call sends none because a new engine
// already holds the defaults, so readers must start with an engine in that state.
TEST(ParameterReaders, ChangedValuesAreSentOnce) {
    KorvoProcessor p;
    halden::ParameterReaders readers(p.state());
    auto engine = korvo::DrumEngine::create();
    EXPECT_EQ(readers.feedChanged(*engine), 0);

    auto* level = p.state().getParameter("bd_level");
    // The host side works in 0..1, so 80 is sent as 80 / 127, about 0.63, and must arrive in the
    // engine as exactly 80.
    level->setValueNotifyingHost(level->convertTo0to1(80.0f));
    EXPECT_EQ(readers.feedChanged(*engine), 1);
    EXPECT_EQ(engine->value(korvo::findParameter("bd_level")), 80);
    EXPECT_EQ(readers.feedChanged(*engine), 0);

    auto* choke = p.state().getParameter("hh_choke");
    // 1.0 is the top of the scaled range and so the last choice, index 2.
    choke->setValueNotifyingHost(1.0f);
    EXPECT_EQ(readers.feedChanged(*engine), 1);
    EXPECT_EQ(engine->value(korvo::findParameter("hh_choke")), 2);
}

// A fill is requested when the parameter goes from off to on, and taking the request uses it up.
// Switching off requests nothing but arms the next press.
TEST(ParameterReaders, MutesFillAndFillEvery) {
    KorvoProcessor p;
    halden::ParameterReaders readers(p.state());
    auto set = [&](const char* id, float plain) {
        auto* param = p.state().getParameter(id);
        param->setValueNotifyingHost(param->convertTo0to1(plain));
    };
    set("mute_sd", 1.0f);
    set("mute_cy", 1.0f);
    // Each mute sets the bit of its voice: sd is voice 1 and cy voice 15, together 0x8002.
    EXPECT_EQ(readers.muteMask(), (1u << 1) | (1u << 15));

    EXPECT_FALSE(readers.takeFillRequest());
    set("fill", 1.0f);
    EXPECT_TRUE(readers.takeFillRequest());
    EXPECT_FALSE(readers.takeFillRequest()); // held on: no second request
    set("fill", 0.0f);
    EXPECT_FALSE(readers.takeFillRequest());
    set("fill", 1.0f);
    EXPECT_TRUE(readers.takeFillRequest());

    // The parameter holds a choice index, not bars: 0 is off and index 2 means 4 bars.
    const std::pair<float, int> every[] = {{0.0f, 0}, {1.0f, 2}, {2.0f, 4}, {3.0f, 8}, {4.0f, 16}};
    for (const auto& [index, bars] : every) {
        set("fill_every", index);
        EXPECT_EQ(readers.fillEveryBars(), bars) << index;
    }
    EXPECT_FALSE(readers.isGmNoteMap());
    set("note_map", 1.0f);
    EXPECT_TRUE(readers.isGmNoteMap());
}

} // namespace
} // namespace halden
