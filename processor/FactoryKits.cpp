/*
 * Holds a fixed table of kits and turns one of them into a set of parameter values. A kit names
 * only some parameters: factoryKitValues() starts from the defaults and writes the kit's settings
 * over them, so whatever a kit leaves out gets its default and not the value in use before. It
 * reads the kits through the host rather than from factoryKits() directly.
 */
#include "FactoryKits.h"

#include "KitHost.h"
#include "KitParameters.h"

namespace halden {

namespace {

// Each entry is a name and its pairs of parameter id and value. Kits are chosen by position, so
// inserting or moving one changes what an index means. "Classic 8" has no settings and so stands
// for the plain defaults, while "Long Boom" sets bd_tune to 56 but leaves ch_decay at its default.
std::vector<FactoryKit> buildFactoryKits() {
    return {
        {"Classic 8", {}},
        {"Long Boom", {{"bd_tune", 56},     {"bd_decay", 104}, {"bd_tone", 30},   {"bd_attack", 18}, {"bd_drive", 18},
                       {"bd_dist_type", 2}, {"bd_level", 54},  {"sd_decay", 116}, {"sd_snappy", 80}, {"sd_rev", 26},
                       {"cp_rev", 34},      {"lt_decay", 84},  {"mt_decay", 74},  {"ht_decay", 70},  {"lt_rev", 20},
                       {"mt_rev", 20},      {"ht_rev", 20},    {"cy_decay", 86},  {"oh_decay", 82},  {"rev_decay", 92},
                       {"rev_tone", 44},    {"rev_level", 80}, {"comp", 36},      {"volume", 84}}},
        {"Electro Funk",
         {{"bd_tune", 70},  {"bd_decay", 66},   {"bd_attack", 64}, {"bd_tone", 56},     {"sd_tune", 74},
          {"sd_decay", 84}, {"sd_snappy", 108}, {"sd_drive", 22},  {"sd_dist_type", 1}, {"ch_decay", 36},
          {"ch_tune", 72},  {"oh_decay", 60},   {"cp_level", 70},  {"cp_dly", 34},      {"cb_dly", 28},
          {"cl_dly", 24},   {"dly_time", 2},    {"dly_pp", 1},     {"dly_fdbk", 46},    {"dly_level", 78},
          {"ch_pan", 54},   {"oh_pan", 74},     {"cb_pan", 80},    {"cl_pan", 46},      {"master_drive", 14},
          {"comp", 30},     {"volume", 88}}},
        {"Trap Room", {{"bd_tune", 50},  {"bd_decay", 108}, {"bd_tone", 24},  {"bd_drive", 30},  {"bd_dist_type", 0},
                       {"bd_level", 56}, {"sd_tune", 84},   {"sd_decay", 78}, {"sd_snappy", 96}, {"sd_rev", 40},
                       {"cp_rev", 48},   {"cp_decay", 70},  {"rs_rev", 30},   {"ch_decay", 24},  {"ch_tune", 82},
                       {"oh_decay", 56}, {"oh_tune", 78},   {"ch_pan", 44},   {"oh_pan", 84},    {"rev_decay", 104},
                       {"rev_hpf", 74},  {"rev_level", 92}, {"comp", 42},     {"volume", 76}}},
        {"Cowbell Fever", {{"cb_level", 78}, {"cb_tune", 74},  {"cb_decay", 76},  {"cb_dly", 40},   {"cb_pan", 76},
                           {"lc_level", 72}, {"mc_level", 72}, {"hc_level", 72},  {"lc_tune", 70},  {"mc_tune", 70},
                           {"hc_tune", 72},  {"lc_pan", 36},   {"mc_pan", 60},    {"hc_pan", 90},   {"cl_level", 72},
                           {"cl_pan", 48},   {"ma_level", 72}, {"ma_pan", 84},    {"rs_level", 70}, {"rs_pan", 52},
                           {"dly_time", 7},  {"dly_fdbk", 56}, {"dly_level", 80}, {"comp", 20},     {"volume", 96}}},
    };
}

} // namespace

const std::vector<FactoryKit>& factoryKits() {
    // A function-local static: built once, thread-safely, on first use.
    static const std::vector<FactoryKit> kits = buildFactoryKits();
    // The static lives until the program ends, so callers may keep the reference.
    return kits;
}

std::vector<float> factoryKitValues(KitHost& host, int index) {
    const KitParameters parameters(host);
    auto values = parameters.defaults();
    const auto& kits = host.factoryKits();
    // An index outside the list is not an error and gives the defaults: with five kits, both -1
    // and 5 return here.
    if (index < 0 || static_cast<size_t>(index) >= kits.size())
        return values;
    // Ids are looked up on each call, so the table does not depend on the order of the parameters.
    for (const auto& setting : kits[static_cast<size_t>(index)].settings)
        parameters.store(values, parameters.indexOf(setting.id), setting.value);
    return values;
}

} // namespace halden
