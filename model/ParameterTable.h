/*
 * Defines the host's parameter list as one compile-time table, in which a parameter's row number
 * is its identity. The small builder functions make the rows, filling in the fields that a kind
 * does not use, and the name lists above the table give the choice rows their texts. Code that
 * knows a parameter by its ID gets the row from findParameter or findVoiceParameter, then reads
 * the row's kind, range and default from kParameters. Raw values are whole numbers throughout;
 * convertRaw turns those of integer rows into real quantities. Moving a row changes the number of
 * each row it passes.
 */
#pragma once

#include "Voices.h"

#include <array>
#include <span>
#include <string_view>

namespace korvo {

// How a parameter holds its value: always a whole number.
enum class ParameterKind {
    // There are 127 equal steps between the ends, so no raw value falls exactly on the middle of a
    // range: 64 in -12..12 stands for -12 + 24 * 64 / 127, about 0.09.
    integer, // 0..127, standing for [minimum, maximum] along its curve
    // The index is the value, so inserting or reordering names changes what an index already held
    // means; a name added at the end leaves the earlier ones alone.
    choice,  // an index into its choices
    toggle,  // 0 off, 1 on
};

// Linear gives minimum + (maximum - minimum) * raw / 127. Exponential gives minimum * (maximum /
// minimum) ^ (raw / 127), so that each raw step changes the value by the same ratio, which suits
// times and frequencies. For a decay of 0.1 to 8, raw 87 is 0.1 * 80 ^ (87 / 127), about 2.0,
// where a linear curve would give about 5.5.
enum class Curve { linear, exponential };

// One parameter of the host's list.
struct ParameterSpec {
    // A view that owns nothing: the text must outlive the row, as the string literals in the table
    // do. The ID of a voice's sound parameter must be the voice ID, an underscore and a suffix,
    // because findVoiceParameter takes it apart that way.
    std::string_view id;
    std::string_view name;
    ParameterKind kind;
    // Both ends are 0 for a choice or a toggle, so convertRaw returns 0 for such a row whatever
    // the raw value; their raw value has to be used directly.
    float minimum; // what an integer's 0 and 127 stand for
    float maximum;
    // Exponential takes effect only with a minimum above zero, since the ratio maximum / minimum
    // needs one; with any other minimum convertRaw falls back to the linear formula.
    Curve curve;
    // The builders store it as given, so a new row has to keep it within 0..highestValue(). For
    // "dly_time" the default 7 is the index of "1/8.", not a length.
    int defaultValue; // raw value, choice index or 0 or 1
    // Borrowed from one of the name arrays below, which live as long as the program. Empty for
    // integers and toggles.
    std::span<const std::string_view> choices;

    // The highest value it takes: 127, its last choice's index, or 1.
    constexpr int highestValue() const {
        // There is no default case, so a compiler that warns about unhandled enumerators can point
        // here when a kind is added.
        switch (kind) {
        case ParameterKind::integer: return 127;
        // The size is made signed before 1 is taken off, so an empty list would give -1 and not a
        // huge unsigned number. The five fill_every choices give 4.
        case ParameterKind::choice: return static_cast<int>(choices.size()) - 1;
        case ParameterKind::toggle: return 1;
        }
        // Reached only if kind holds a value outside the enumerators.
        return 0;
    }
};

// Shared by the distortion choice of each voice, so a change here affects all of those rows at
// once.
inline constexpr std::string_view kDistortionTypes[] = {"Diode", "Clip", "SAT", "BFZ", "PDIST", "Fold", "Crush"};
inline constexpr std::string_view kChokeModes[] = {"Off", "CH>OH", "Mutual"};
// The list above with "Off" put in front, so the same type is one index higher here: "Clip" is 1
// for a voice and 2 for the master. Keep both lists in step, and allow for the shift when passing
// an index from one to the other.
inline constexpr std::string_view kMasterDistortionTypes[] = {"Off", "Diode", "Clip", "SAT",
                                                              "BFZ", "PDIST", "Fold", "Crush"};
inline constexpr std::string_view kNoteMaps[] = {"Rack 36", "GM"};
// T marks a triplet and a dot a dotted length. The index does not follow the length throughout:
// the entries rise from "1/32" at 0 to "1/2." at 12, then the three shortest follow at 13 to 15.
// Code must not compare indexes to find the longer delay.
inline constexpr std::string_view kDelayTimes[] = {"1/32", "1/16T", "1/16", "1/8T", "1/16.", "1/8",   "1/4T", "1/8.",
                                                   "1/4",  "1/2T",  "1/4.", "1/2",  "1/2.",  "1/64T", "1/64", "1/32T"};
// For an on/off setting held as a choice row. It takes the same values 0 and 1 as a toggle but has
// names to show.
inline constexpr std::string_view kOnOff[] = {"Off", "On"};
// Must match kFillEveryBars in FillEvery.cpp entry for entry, since fillEveryBars uses this index
// there: choice 3 is "8 bars" here and 8 in that table.
inline constexpr std::string_view kFillEveryChoices[] = {"Off", "2 bars", "4 bars", "8 bars", "16 bars"};

// The builders are constexpr because kParameters is built at compile time. This one leaves the
// choices empty, and its last argument is a raw value and not a quantity: 64 for a level of 0 to 2
// means about 1.0.
constexpr ParameterSpec integer(std::string_view id, std::string_view name, float minimum, float maximum, Curve curve,
                                int defaultRaw) {
    return {id, name, ParameterKind::integer, minimum, maximum, curve, defaultRaw, {}};
}

// A name array passed here turns into a span that carries its length, so highestValue follows when
// a name is added to the list.
constexpr ParameterSpec choice(std::string_view id, std::string_view name, std::span<const std::string_view> choices,
                               int defaultIndex) {
    return {id, name, ParameterKind::choice, 0.0f, 0.0f, Curve::linear, defaultIndex, choices};
}

// Takes no default: each toggle starts at 0, off.
constexpr ParameterSpec toggle(std::string_view id, std::string_view name) {
    return {id, name, ParameterKind::toggle, 0.0f, 0.0f, Curve::linear, 0, {}};
}

// The sound parameters come first: they are what a kit, a sound and the
// engine hold. The mutes, "fill" and "fill_every" follow them.
inline constexpr int kNumSoundParameters = 149;
// One mute for each voice, then "fill" and "fill_every". With the sixteen mutes listed this is 149
// + 16 + 2 = 167, so the mutes begin at row 149 and "fill_every" is row 166. The count has to be
// changed together with the rows: too many rows do not compile, but too few leave blank rows at
// the end without an error.
inline constexpr int kNumHostParameters = kNumSoundParameters + kNumVoices + 2;

// Every host parameter in host order. The engine keeps its settings in the
// same rows.
inline constexpr std::array<ParameterSpec, kNumHostParameters> kParameters = {{
    integer("bd_tune", "BD Tune", -12.0f, 12.0f, Curve::linear, 64),
    integer("bd_attack", "BD Attack", 0.0f, 1.0f, Curve::linear, 24),
    integer("bd_decay", "BD Decay", 0.1f, 8.0f, Curve::exponential, 87),
    integer("bd_tone", "BD Tone", 0.0f, 6.0f, Curve::linear, 42),
    integer("bd_drive", "BD Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("bd_dist_type", "BD Distortion", kDistortionTypes, 0),
    integer("bd_level", "BD Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("sd_tune", "SD Tune", -12.0f, 12.0f, Curve::linear, 64),
    integer("sd_decay", "SD Decay", 0.1f, 8.0f, Curve::exponential, 108),
    integer("sd_snappy", "SD Snappy", 0.0f, 1.0f, Curve::linear, 89),
    integer("sd_drive", "SD Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("sd_dist_type", "SD Distortion", kDistortionTypes, 0),
    integer("sd_level", "SD Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("lt_tune", "LT Tune", -2.0f, 2.0f, Curve::linear, 64),
    integer("lt_decay", "LT Decay", 0.06f, 2.0f, Curve::exponential, 68),
    integer("lt_drive", "LT Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("lt_dist_type", "LT Distortion", kDistortionTypes, 0),
    integer("lt_level", "LT Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("mt_tune", "MT Tune", -2.0f, 2.0f, Curve::linear, 64),
    integer("mt_decay", "MT Decay", 0.06f, 2.0f, Curve::exponential, 56),
    integer("mt_drive", "MT Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("mt_dist_type", "MT Distortion", kDistortionTypes, 0),
    integer("mt_level", "MT Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("ht_tune", "HT Tune", -2.0f, 2.0f, Curve::linear, 64),
    integer("ht_decay", "HT Decay", 0.06f, 2.0f, Curve::exponential, 53),
    integer("ht_drive", "HT Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("ht_dist_type", "HT Distortion", kDistortionTypes, 0),
    integer("ht_level", "HT Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("lc_tune", "LC Tune", -2.0f, 2.0f, Curve::linear, 64),
    integer("lc_decay", "LC Decay", 0.06f, 2.0f, Curve::exponential, 58),
    integer("lc_drive", "LC Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("lc_dist_type", "LC Distortion", kDistortionTypes, 0),
    integer("lc_level", "LC Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("mc_tune", "MC Tune", -2.0f, 2.0f, Curve::linear, 64),
    integer("mc_decay", "MC Decay", 0.06f, 2.0f, Curve::exponential, 36),
    integer("mc_drive", "MC Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("mc_dist_type", "MC Distortion", kDistortionTypes, 0),
    integer("mc_level", "MC Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("hc_tune", "HC Tune", -2.0f, 2.0f, Curve::linear, 64),
    integer("hc_decay", "HC Decay", 0.06f, 2.0f, Curve::exponential, 34),
    integer("hc_drive", "HC Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("hc_dist_type", "HC Distortion", kDistortionTypes, 0),
    integer("hc_level", "HC Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("rs_tune", "RS Tune", -12.0f, 12.0f, Curve::linear, 64),
    integer("rs_decay", "RS Decay", 0.005f, 0.2f, Curve::exponential, 40),
    integer("rs_drive", "RS Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("rs_dist_type", "RS Distortion", kDistortionTypes, 0),
    integer("rs_level", "RS Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("cl_tune", "CL Tune", -12.0f, 12.0f, Curve::linear, 64),
    integer("cl_decay", "CL Decay", 0.0f, 1.0f, Curve::linear, 64),
    integer("cl_drive", "CL Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("cl_dist_type", "CL Distortion", kDistortionTypes, 0),
    integer("cl_level", "CL Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("ma_tune", "MA Tune", -12.0f, 12.0f, Curve::linear, 64),
    integer("ma_attack", "MA Attack", 0.0f, 1.0f, Curve::linear, 32),
    integer("ma_decay", "MA Decay", 0.01f, 0.3f, Curve::exponential, 51),
    integer("ma_drive", "MA Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("ma_dist_type", "MA Distortion", kDistortionTypes, 0),
    integer("ma_level", "MA Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("cp_tune", "CP Tune", -12.0f, 12.0f, Curve::linear, 64),
    integer("cp_decay", "CP Decay", 0.35f, 2.8f, Curve::exponential, 64),
    integer("cp_drive", "CP Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("cp_dist_type", "CP Distortion", kDistortionTypes, 0),
    integer("cp_level", "CP Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("cb_tune", "CB Tune", 0.5f, 2.0f, Curve::exponential, 64),
    integer("cb_decay", "CB Decay", 0.1f, 2.0f, Curve::exponential, 62),
    integer("cb_drive", "CB Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("cb_dist_type", "CB Distortion", kDistortionTypes, 0),
    integer("cb_level", "CB Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("ch_tune", "CH Tune", 0.5f, 2.0f, Curve::exponential, 64),
    integer("ch_decay", "CH Decay", 0.03f, 0.5f, Curve::exponential, 47),
    integer("ch_drive", "CH Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("ch_dist_type", "CH Distortion", kDistortionTypes, 0),
    integer("ch_level", "CH Level", 0.0f, 2.0f, Curve::linear, 64),
    choice("hh_choke", "Choke", kChokeModes, 1),
    integer("oh_tune", "OH Tune", 0.5f, 2.0f, Curve::exponential, 64),
    integer("oh_decay", "OH Decay", 0.08f, 1.5f, Curve::exponential, 74),
    integer("oh_drive", "OH Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("oh_dist_type", "OH Distortion", kDistortionTypes, 0),
    integer("oh_level", "OH Level", 0.0f, 2.0f, Curve::linear, 64),
    integer("cy_tune", "CY Tune", 0.5f, 2.0f, Curve::exponential, 64),
    integer("cy_decay", "CY Decay", 0.4f, 6.0f, Curve::exponential, 70),
    integer("cy_drive", "CY Drive", 0.0f, 10.0f, Curve::linear, 0),
    choice("cy_dist_type", "CY Distortion", kDistortionTypes, 0),
    integer("cy_level", "CY Level", 0.0f, 2.0f, Curve::linear, 64),
    choice("master_dist", "Master Dist", kMasterDistortionTypes, 0),
    integer("master_drive", "Master Drive", 0.0f, 10.0f, Curve::linear, 0),
    integer("comp", "Comp", 0.0f, 1.0f, Curve::linear, 0),
    integer("volume", "Volume", 0.0f, 1.0f, Curve::linear, 100),
    integer("vel_depth", "Velocity", 0.0f, 1.0f, Curve::linear, 127),
    choice("note_map", "Note Map", kNoteMaps, 0),
    integer("sd_rev", "SD Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("sd_dly", "SD Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("lt_rev", "LT Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("lt_dly", "LT Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("mt_rev", "MT Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("mt_dly", "MT Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("ht_rev", "HT Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("ht_dly", "HT Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("lc_rev", "LC Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("lc_dly", "LC Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("mc_rev", "MC Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("mc_dly", "MC Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("hc_rev", "HC Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("hc_dly", "HC Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("rs_rev", "RS Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("rs_dly", "RS Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("cl_rev", "CL Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("cl_dly", "CL Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("ma_rev", "MA Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("ma_dly", "MA Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("cp_rev", "CP Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("cp_dly", "CP Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("cb_rev", "CB Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("cb_dly", "CB Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("ch_rev", "CH Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("ch_dly", "CH Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("oh_rev", "OH Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("oh_dly", "OH Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("cy_rev", "CY Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("cy_dly", "CY Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("rev_decay", "REV Decay", 0.2f, 0.93f, Curve::linear, 73),
    integer("rev_tone", "REV Tone", 0.0f, 1.0f, Curve::linear, 57),
    integer("rev_hpf", "REV HPF", 30.0f, 800.0f, Curve::exponential, 62),
    integer("rev_level", "REV Level", 0.0f, 1.2f, Curve::linear, 85),
    choice("dly_time", "DLY Time", kDelayTimes, 7),
    integer("dly_fdbk", "DLY Fdbk", 0.0f, 0.85f, Curve::linear, 52),
    integer("dly_tone", "DLY Tone", 0.0f, 1.0f, Curve::linear, 51),
    integer("dly_hpf", "DLY HPF", 30.0f, 800.0f, Curve::exponential, 62),
    integer("dly_level", "DLY Level", 0.0f, 1.2f, Curve::linear, 85),
    integer("bd_rev", "BD Rev", 0.0f, 1.0f, Curve::linear, 0),
    integer("bd_dly", "BD Dly", 0.0f, 1.0f, Curve::linear, 0),
    integer("bd_pan", "BD Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("sd_pan", "SD Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("lt_pan", "LT Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("mt_pan", "MT Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("ht_pan", "HT Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("lc_pan", "LC Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("mc_pan", "MC Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("hc_pan", "HC Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("rs_pan", "RS Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("cl_pan", "CL Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("ma_pan", "MA Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("cp_pan", "CP Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("cb_pan", "CB Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("ch_pan", "CH Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("oh_pan", "OH Pan", -1.0f, 1.0f, Curve::linear, 64),
    integer("cy_pan", "CY Pan", -1.0f, 1.0f, Curve::linear, 64),
    choice("dly_pp", "DLY Ping-Pong", kOnOff, 0),
    toggle("mute_bd", "Mute Bass Drum"),
    toggle("mute_sd", "Mute Snare Drum"),
    toggle("mute_lt", "Mute Low Tom"),
    toggle("mute_mt", "Mute Mid Tom"),
    toggle("mute_ht", "Mute Hi Tom"),
    toggle("mute_lc", "Mute Low Conga"),
    toggle("mute_mc", "Mute Mid Conga"),
    toggle("mute_hc", "Mute Hi Conga"),
    toggle("mute_rs", "Mute Rim Shot"),
    toggle("mute_cl", "Mute Claves"),
    toggle("mute_ma", "Mute Maracas"),
    toggle("mute_cp", "Mute Hand Clap"),
    toggle("mute_cb", "Mute Cowbell"),
    toggle("mute_ch", "Mute Closed Hat"),
    toggle("mute_oh", "Mute Open Hat"),
    toggle("mute_cy", "Mute Cymbal"),
    toggle("fill", "Fill"),
    choice("fill_every", "Fill every", kFillEveryChoices, 0),
}};

// The row of a parameter ID, or -1.
constexpr int findParameter(std::string_view id) {
    // Compares whole IDs, case included, from the top, so IDs must be unique: a second row with
    // the same ID would not be found. "bd_tune" gives 0 and "sd_tune" 7. The cost grows with the
    // table, so code that runs often does better to keep the row.
    for (int row = 0; row < kNumHostParameters; ++row)
        if (kParameters[static_cast<size_t>(row)].id == id)
            return row;
    // Callers must test for -1 before indexing, because cast to size_t it becomes a huge index.
    return -1;
}

// The row of a voice's parameter by the part of its ID after the voice ID
// and an underscore ("decay" for "sd_decay"), or -1.
constexpr int findVoiceParameter(int voice, std::string_view suffix) {
    // Has to come before kVoiceIds is read, as the voice is the index into it.
    if (voice < 0 || voice >= kNumVoices)
        return -1;
    const std::string_view prefix = kVoiceIds[static_cast<size_t>(voice)];
    // The whole table is searched because a voice's rows are not together: for "sd" the tune to
    // level rows are 7 to 12, the sends 91 and 92, and the pan 133. Mutes are not found this way,
    // since their IDs end with the voice ID; they need findParameter.
    for (int row = 0; row < kNumHostParameters; ++row) {
        const std::string_view id = kParameters[static_cast<size_t>(row)].id;
        // The length test comes first and does two jobs. It makes sure that id[prefix.size()]
        // exists, and it makes prefix, underscore and suffix cover the whole ID: "sd_decay" is 2 +
        // 1 + 5 = 8 characters. Without it the suffix "type" would match "sd_dist_type".
        if (id.size() == prefix.size() + 1 + suffix.size() && id.starts_with(prefix) && id[prefix.size()] == '_' &&
            id.ends_with(suffix))
            return row;
    }
    return -1;
}

// What a raw integer value stands for, in single precision.
float convertRaw(const ParameterSpec& spec, int raw);

} // namespace korvo
