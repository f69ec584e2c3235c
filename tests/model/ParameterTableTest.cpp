/*
 * Pins the parameter table that the host sees: its ids, row order, choice lists and defaults, and
 * the conversion of raw values to floats. Ids are resolved to rows by findParameter, and those
 * rows index kParameters. The first test proves that lookup for every row, and the later ones lean
 * on it to reach a parameter by id.
 */
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace korvo {
namespace {

TEST(ParameterTable, EveryIdOnceSoundParametersFirst) {
    std::set<std::string_view> seen;
    int integers = 0, choices = 0;
    for (int row = 0; row < kNumHostParameters; ++row) {
        const auto& p = kParameters[static_cast<size_t>(row)];
        // The insert reports false for an id already in the set, so a duplicate fails here.
        EXPECT_TRUE(seen.insert(p.id).second) << p.id;
        EXPECT_EQ(findParameter(p.id), row) << p.id;
        EXPECT_FALSE(p.name.empty()) << p.id;
        EXPECT_GE(p.defaultValue, 0) << p.id;
        EXPECT_LE(p.defaultValue, p.highestValue()) << p.id;
        // Sound parameters fill the rows below kNumSoundParameters and are never toggles; the
        // host-only rows follow them.
        if (row < kNumSoundParameters) {
            EXPECT_NE(p.kind, ParameterKind::toggle) << p.id;
            integers += p.kind == ParameterKind::integer;
            choices += p.kind == ParameterKind::choice;
        } else {
            EXPECT_TRUE(p.id.starts_with("mute_") || p.id == "fill" || p.id == "fill_every") << p.id;
        }
    }
    // 128 + 21 = 149 sound rows, so mute_bd sits at row 149. The 16 mutes, fill and fill_every
    // bring the total to 167.
    EXPECT_EQ(integers, 128);
    EXPECT_EQ(choices, 21);
    EXPECT_EQ(kNumHostParameters, 167);
    // Lookup is case-sensitive, and an unknown id gives -1.
    EXPECT_EQ(findParameter("BD_TUNE"), -1);
    EXPECT_EQ(findParameter("dly_bpm"), -1);
}

TEST(ParameterTable, HostOrderAndChoices) {
    // A row inserted or moved shifts the positions after it, which this list catches. The order is
    // not simply by voice: sd_rev is at 91, but bd_rev only at 130.
    const std::pair<int, const char*> positions[] = {
        {0, "bd_tune"},   {6, "bd_level"},  {7, "sd_tune"},     {13, "lt_tune"},     {53, "ma_tune"},
        {59, "cp_tune"},  {74, "hh_choke"}, {75, "oh_tune"},    {85, "master_dist"}, {90, "note_map"},
        {91, "sd_rev"},   {120, "cy_dly"},  {121, "rev_decay"}, {125, "dly_time"},   {130, "bd_rev"},
        {131, "bd_dly"},  {132, "bd_pan"},  {147, "cy_pan"},    {148, "dly_pp"},     {149, "mute_bd"},
        {164, "mute_cy"}, {165, "fill"},    {166, "fill_every"}};
    for (const auto& [row, id] : positions)
        EXPECT_EQ(kParameters[static_cast<size_t>(row)].id, id) << row;
    const struct {
        const char* id;
        size_t count;
        // For a choice the default is an index into its choices, so 7 for dly_time selects "1/8.",
        // as checked below.
        int defaultValue;
    } choiceRows[] = {{"bd_dist_type", 7, 0}, {"hh_choke", 3, 1}, {"master_dist", 8, 0}, {"note_map", 2, 0},
                      {"dly_time", 16, 7},    {"dly_pp", 2, 0},   {"fill_every", 5, 0}};
    for (const auto& c : choiceRows) {
        const auto& p = kParameters[static_cast<size_t>(findParameter(c.id))];
        EXPECT_EQ(p.kind, ParameterKind::choice) << c.id;
        EXPECT_EQ(p.choices.size(), c.count) << c.id;
        EXPECT_EQ(p.defaultValue, c.defaultValue) << c.id;
    }
    EXPECT_EQ(kParameters[static_cast<size_t>(findParameter("dly_time"))].choices[7], "1/8.");
}

TEST(ParameterTable, VoiceParametersByPart) {
    EXPECT_EQ(findVoiceParameter(SD, "decay"), findParameter("sd_decay"));
    EXPECT_EQ(findVoiceParameter(CY, "dist_type"), findParameter("cy_dist_type"));
    EXPECT_EQ(findVoiceParameter(BD, "attack"), findParameter("bd_attack"));
    EXPECT_EQ(findVoiceParameter(MA, "attack"), findParameter("ma_attack"));
    // -1 covers a part the voice lacks, an incomplete part name and a voice number out of range on
    // either side.
    EXPECT_EQ(findVoiceParameter(SD, "attack"), -1);
    EXPECT_EQ(findVoiceParameter(BD, "tun"), -1);
    EXPECT_EQ(findVoiceParameter(16, "tune"), -1);
    EXPECT_EQ(findVoiceParameter(-1, "tune"), -1);
    for (int v = 0; v < kNumVoices; ++v)
        for (const char* part : {"tune", "decay", "drive", "level", "dist_type", "rev", "dly", "pan"})
            EXPECT_GE(findVoiceParameter(v, part), 0) << v << " " << part;
}

TEST(ParameterTable, ConversionCurves) {
    struct Case {
        const char* key;
        int raw;
        float expected;
    };
    // The level row doubles the raw fraction: 64 gives 2 * 64 / 127, just above 1.
    const Case cases[] = {
        {"bd_level", 127, 2.0f},
        {"bd_level", 64, 128.0f / 127.0f},
        {"volume", 100, 100.0f / 127.0f},
        {"bd_tune", 0, -12.0f},
        {"cb_tune", 0, 0.5f},
        {"cb_tune", 127, 2.0f},
        {"rev_hpf", 0, 30.0f},
        {"rev_hpf", 127, 800.0f},
        {"cl_decay", 127, 1.0f},
        {"dly_fdbk", 127, 0.85f},
        {"bd_pan", 0, -1.0f},
    };
    for (const auto& c : cases) {
        const int row = findParameter(c.key);
        // Stops the test on an unknown key, before -1 could be used as an index.
        ASSERT_GE(row, 0) << c.key;
        EXPECT_NEAR(convertRaw(kParameters[static_cast<size_t>(row)], c.raw), c.expected, 1e-5f) << c.key;
    }
    // Exponential rows are computed in single precision from the raw value.
    const auto& cy = kParameters[static_cast<size_t>(findParameter("cy_decay"))];
    // Compared exactly, unlike the cases above, so even a last-bit change in the arithmetic fails.
    // Raw 70 gives about 1.78.
    EXPECT_EQ(convertRaw(cy, 70), 0.4f * std::pow(6.0f / 0.4f, 70.0f / 127.0f));
}

} // namespace
} // namespace korvo
