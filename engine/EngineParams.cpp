/*
 * Holds the fixed tables that describe the engine's parameters, and turns a key into a row and a
 * raw setting into the value it stands for. Continuous parameters carry a range, a curve and a
 * default raw value; enumerated ones carry a number of choices and a default index. A caller finds
 * a row by key, then passes that row's spec with a raw value to the conversion, which reads
 * nothing but its arguments. The tables are constant, so lookups and conversions change no state.
 * Row numbers count separately in each table: 0 is bd_tune in one and bd_dist_type in the other.
 */
#include "EngineParams.h"

#include <cmath>

namespace korvo {

// Rows follow the order of the host parameter list, enumerated keys left out.
const std::array<EngineParamSpec, kNumContinuous> kEngineParams = {{
    {"bd_tune", -12.0f, 12.0f, 0, 64}, {"bd_attack", 0.0f, 1.0f, 0, 24},  {"bd_decay", 0.1f, 8.0f, 1, 87},
    {"bd_tone", 0.0f, 6.0f, 0, 42},    {"bd_drive", 0.0f, 10.0f, 0, 0},   {"bd_level", 0.0f, 2.0f, 0, 64},
    {"sd_tune", -12.0f, 12.0f, 0, 64}, {"sd_decay", 0.1f, 8.0f, 1, 108},  {"sd_snappy", 0.0f, 1.0f, 0, 89},
    {"sd_drive", 0.0f, 10.0f, 0, 0},   {"sd_level", 0.0f, 2.0f, 0, 64},   {"lt_tune", -2.0f, 2.0f, 0, 64},
    {"lt_decay", 0.06f, 2.0f, 1, 68},  {"lt_drive", 0.0f, 10.0f, 0, 0},   {"lt_level", 0.0f, 2.0f, 0, 64},
    {"mt_tune", -2.0f, 2.0f, 0, 64},   {"mt_decay", 0.06f, 2.0f, 1, 56},  {"mt_drive", 0.0f, 10.0f, 0, 0},
    {"mt_level", 0.0f, 2.0f, 0, 64},   {"ht_tune", -2.0f, 2.0f, 0, 64},   {"ht_decay", 0.06f, 2.0f, 1, 53},
    {"ht_drive", 0.0f, 10.0f, 0, 0},   {"ht_level", 0.0f, 2.0f, 0, 64},   {"lc_tune", -2.0f, 2.0f, 0, 64},
    {"lc_decay", 0.06f, 2.0f, 1, 58},  {"lc_drive", 0.0f, 10.0f, 0, 0},   {"lc_level", 0.0f, 2.0f, 0, 64},
    {"mc_tune", -2.0f, 2.0f, 0, 64},   {"mc_decay", 0.06f, 2.0f, 1, 36},  {"mc_drive", 0.0f, 10.0f, 0, 0},
    {"mc_level", 0.0f, 2.0f, 0, 64},   {"hc_tune", -2.0f, 2.0f, 0, 64},   {"hc_decay", 0.06f, 2.0f, 1, 34},
    {"hc_drive", 0.0f, 10.0f, 0, 0},   {"hc_level", 0.0f, 2.0f, 0, 64},   {"rs_tune", -12.0f, 12.0f, 0, 64},
    {"rs_decay", 0.005f, 0.2f, 1, 40}, {"rs_drive", 0.0f, 10.0f, 0, 0},   {"rs_level", 0.0f, 2.0f, 0, 64},
    {"cl_tune", -12.0f, 12.0f, 0, 64}, {"cl_decay", 0.0f, 1.0f, 0, 64},   {"cl_drive", 0.0f, 10.0f, 0, 0},
    {"cl_level", 0.0f, 2.0f, 0, 64},   {"ma_tune", -12.0f, 12.0f, 0, 64}, {"ma_attack", 0.0f, 1.0f, 0, 32},
    {"ma_decay", 0.01f, 0.3f, 1, 51},  {"ma_drive", 0.0f, 10.0f, 0, 0},   {"ma_level", 0.0f, 2.0f, 0, 64},
    {"cp_tune", -12.0f, 12.0f, 0, 64}, {"cp_decay", 0.35f, 2.8f, 1, 64},  {"cp_drive", 0.0f, 10.0f, 0, 0},
    {"cp_level", 0.0f, 2.0f, 0, 64},   {"cb_tune", 0.5f, 2.0f, 1, 64},    {"cb_decay", 0.1f, 2.0f, 1, 62},
    {"cb_drive", 0.0f, 10.0f, 0, 0},   {"cb_level", 0.0f, 2.0f, 0, 64},   {"ch_tune", 0.5f, 2.0f, 1, 64},
    {"ch_decay", 0.03f, 0.5f, 1, 47},  {"ch_drive", 0.0f, 10.0f, 0, 0},   {"ch_level", 0.0f, 2.0f, 0, 64},
    {"oh_tune", 0.5f, 2.0f, 1, 64},    {"oh_decay", 0.08f, 1.5f, 1, 74},  {"oh_drive", 0.0f, 10.0f, 0, 0},
    {"oh_level", 0.0f, 2.0f, 0, 64},   {"cy_tune", 0.5f, 2.0f, 1, 64},    {"cy_decay", 0.4f, 6.0f, 1, 70},
    {"cy_drive", 0.0f, 10.0f, 0, 0},   {"cy_level", 0.0f, 2.0f, 0, 64},   {"master_drive", 0.0f, 10.0f, 0, 0},
    {"comp", 0.0f, 1.0f, 0, 0},        {"volume", 0.0f, 1.0f, 0, 100},    {"vel_depth", 0.0f, 1.0f, 0, 127},
    {"sd_rev", 0.0f, 1.0f, 0, 0},      {"sd_dly", 0.0f, 1.0f, 0, 0},      {"lt_rev", 0.0f, 1.0f, 0, 0},
    {"lt_dly", 0.0f, 1.0f, 0, 0},      {"mt_rev", 0.0f, 1.0f, 0, 0},      {"mt_dly", 0.0f, 1.0f, 0, 0},
    {"ht_rev", 0.0f, 1.0f, 0, 0},      {"ht_dly", 0.0f, 1.0f, 0, 0},      {"lc_rev", 0.0f, 1.0f, 0, 0},
    {"lc_dly", 0.0f, 1.0f, 0, 0},      {"mc_rev", 0.0f, 1.0f, 0, 0},      {"mc_dly", 0.0f, 1.0f, 0, 0},
    {"hc_rev", 0.0f, 1.0f, 0, 0},      {"hc_dly", 0.0f, 1.0f, 0, 0},      {"rs_rev", 0.0f, 1.0f, 0, 0},
    {"rs_dly", 0.0f, 1.0f, 0, 0},      {"cl_rev", 0.0f, 1.0f, 0, 0},      {"cl_dly", 0.0f, 1.0f, 0, 0},
    {"ma_rev", 0.0f, 1.0f, 0, 0},      {"ma_dly", 0.0f, 1.0f, 0, 0},      {"cp_rev", 0.0f, 1.0f, 0, 0},
    {"cp_dly", 0.0f, 1.0f, 0, 0},      {"cb_rev", 0.0f, 1.0f, 0, 0},      {"cb_dly", 0.0f, 1.0f, 0, 0},
    {"ch_rev", 0.0f, 1.0f, 0, 0},      {"ch_dly", 0.0f, 1.0f, 0, 0},      {"oh_rev", 0.0f, 1.0f, 0, 0},
    {"oh_dly", 0.0f, 1.0f, 0, 0},      {"cy_rev", 0.0f, 1.0f, 0, 0},      {"cy_dly", 0.0f, 1.0f, 0, 0},
    {"rev_decay", 0.2f, 0.93f, 0, 73}, {"rev_tone", 0.0f, 1.0f, 0, 57},   {"rev_hpf", 30.0f, 800.0f, 1, 62},
    {"rev_level", 0.0f, 1.2f, 0, 85},  {"dly_fdbk", 0.0f, 0.85f, 0, 52},  {"dly_tone", 0.0f, 1.0f, 0, 51},
    {"dly_hpf", 30.0f, 800.0f, 1, 62}, {"dly_level", 0.0f, 1.2f, 0, 85},  {"bd_rev", 0.0f, 1.0f, 0, 0},
    {"bd_dly", 0.0f, 1.0f, 0, 0},      {"bd_pan", -1.0f, 1.0f, 0, 64},    {"sd_pan", -1.0f, 1.0f, 0, 64},
    {"lt_pan", -1.0f, 1.0f, 0, 64},    {"mt_pan", -1.0f, 1.0f, 0, 64},    {"ht_pan", -1.0f, 1.0f, 0, 64},
    {"lc_pan", -1.0f, 1.0f, 0, 64},    {"mc_pan", -1.0f, 1.0f, 0, 64},    {"hc_pan", -1.0f, 1.0f, 0, 64},
    {"rs_pan", -1.0f, 1.0f, 0, 64},    {"cl_pan", -1.0f, 1.0f, 0, 64},    {"ma_pan", -1.0f, 1.0f, 0, 64},
    {"cp_pan", -1.0f, 1.0f, 0, 64},    {"cb_pan", -1.0f, 1.0f, 0, 64},    {"ch_pan", -1.0f, 1.0f, 0, 64},
    {"oh_pan", -1.0f, 1.0f, 0, 64},    {"cy_pan", -1.0f, 1.0f, 0, 64},
}};

// Row numbers match voice numbers only up to ch_dist_type at row 13. hh_choke takes row 14, so
// oh_dist_type is row 15 although OH is 14, and cy_dist_type is row 16 although CY is 15. Valid
// indices stop one below the count: dly_time has 16 choices, so 0..15, and starts at 7.
const std::array<EngineEnumSpec, kNumEnumerated> kEngineEnums = {{
    {"bd_dist_type", 7, 0}, {"sd_dist_type", 7, 0}, {"lt_dist_type", 7, 0}, {"mt_dist_type", 7, 0},
    {"ht_dist_type", 7, 0}, {"lc_dist_type", 7, 0}, {"mc_dist_type", 7, 0}, {"hc_dist_type", 7, 0},
    {"rs_dist_type", 7, 0}, {"cl_dist_type", 7, 0}, {"ma_dist_type", 7, 0}, {"cp_dist_type", 7, 0},
    {"cb_dist_type", 7, 0}, {"ch_dist_type", 7, 0}, {"hh_choke", 3, 1},     {"oh_dist_type", 7, 0},
    {"cy_dist_type", 7, 0}, {"master_dist", 8, 0},  {"note_map", 2, 0},     {"dly_time", 16, 7},
    {"dly_pp", 2, 0},
}};

// Compares the whole key, case included, row by row from the top, so a miss costs 128 comparisons.
// An enumerated key such as "hh_choke" gives -1 here.
int findContinuous(std::string_view key) {
    for (int i = 0; i < kNumContinuous; ++i)
        if (kEngineParams[static_cast<size_t>(i)].key == key)
            return i;
    // Row 0 is a real result, so callers must test for a negative number, not for zero.
    return -1;
}

// The same exact-match scan over the enumerated table; its result indexes kEngineEnums only.
int findEnumerated(std::string_view key) {
    for (int i = 0; i < kNumEnumerated; ++i)
        if (kEngineEnums[static_cast<size_t>(i)].key == key)
            return i;
    return -1;
}

// Does not clamp: a raw value outside 0..127 lands outside the spec's range, so the caller must
// limit it first.
float convertRaw(const EngineParamSpec& spec, int raw) {
    const float r = static_cast<float>(raw);
    // The exponential curve multiplies by the same ratio at each raw step. For cp_decay, 0.35 to
    // 2.8 is a ratio of 8, so raw 64 gives 0.35 * 8^(64/127), about 0.998. A minimum of zero would
    // divide by zero, so such a row falls through to the linear formula.
    if (spec.curve == 1 && spec.minimum > 0.0f)
        return spec.minimum * std::pow(spec.maximum / spec.minimum, r / 127.0f);
    // With 127 steps no raw value hits the exact middle: bd_tune at its default 64 gives -12 + 24
    // * 64 / 127, about 0.094 rather than 0.
    return spec.minimum + (spec.maximum - spec.minimum) * r / 127.0f;
}

} // namespace korvo
