/*
 * Checks the built-in kits and how a kit becomes a full set of parameter values. A kit stores only
 * some settings; factoryKitValues fills the rest with defaults, and applyKitValues writes the
 * result to a processor, which is then read back. Most tests use the built-in list, while the last
 * supplies its own through a small KitHost to try values the built-in kits do not contain.
 */
#include "FactoryKits.h"
#include "KitTestSupport.h"
#include "KorvoProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halden {
namespace {

using halden::test::applyKitValues;
using halden::test::changedIds;
using halden::test::kitDefaults;
using halden::test::kitValues;
using halden::test::plainValues;

// Looks a value up by id, relying on the values being in the order of kitParameterIds(). An
// unknown id is reported and gives -1, which no expected value here equals. EXPECT is used because
// a fatal ASSERT cannot return from a function with a result.
float kitValue(KorvoProcessor& p, const std::vector<float>& values, const char* id) {
    const int i = p.kitParameterIds().indexOf(id);
    EXPECT_GE(i, 0) << id;
    return i >= 0 ? values[static_cast<size_t>(i)] : -1.0f;
}

TEST(FactoryKits, ListHasFiveKitsInLibraryOrder) {
    KorvoProcessor p;
    halden::KitHost& host = p;
    const auto& kits = host.factoryKits();
    // Compares addresses: the host must hand out the shared list itself, not a copy.
    EXPECT_EQ(&kits, &halden::factoryKits());

    struct Expected {
        const char* name;
        size_t settings;
        // Null for the first kit, which has no settings. The size check in the loop keeps these
        // from being compared.
        const char* firstId;
        float firstValue;
        const char* lastId;
        float lastValue;
    };
    const Expected expected[] = {{"Classic 8", 0, nullptr, 0, nullptr, 0},
                                 {"Long Boom", 24, "bd_tune", 56, "volume", 84},
                                 {"Electro Funk", 27, "bd_tune", 70, "volume", 88},
                                 {"Trap Room", 24, "bd_tune", 50, "volume", 76},
                                 {"Cowbell Fever", 25, "cb_level", 78, "volume", 96}};
    // Fatal, because the loop uses the same index for both lists.
    ASSERT_EQ(kits.size(), std::size(expected));
    const auto ids = p.kitParameterIds();
    for (size_t k = 0; k < kits.size(); ++k) {
        const auto& kit = kits[k];
        const auto& e = expected[k];
        EXPECT_EQ(kit.name, e.name);
        ASSERT_EQ(kit.settings.size(), e.settings) << e.name;
        if (e.settings > 0) {
            EXPECT_EQ(kit.settings.front().id, e.firstId) << e.name;
            EXPECT_EQ(kit.settings.front().value, e.firstValue) << e.name;
            EXPECT_EQ(kit.settings.back().id, e.lastId) << e.name;
            EXPECT_EQ(kit.settings.back().value, e.lastValue) << e.name;
        }
        juce::StringArray seen;
        for (const auto& setting : kit.settings) {
            EXPECT_TRUE(ids.contains(setting.id)) << e.name << " " << setting.id;
            EXPECT_FALSE(seen.contains(setting.id)) << e.name << " lists twice " << setting.id;
            seen.add(setting.id);
            // Stored values are already what the parameter holds: whole and in range.
            auto* parameter = p.state().getParameter(setting.id);
            ASSERT_NE(parameter, nullptr) << setting.id;
            const auto& range = parameter->getNormalisableRange();
            // A value that rounding would alter could not be read back equal after being applied.
            EXPECT_EQ(setting.value, std::round(setting.value)) << setting.id;
            EXPECT_GE(setting.value, range.start) << setting.id;
            EXPECT_LE(setting.value, range.end) << setting.id;
        }
    }
    // Settings keep their stored order, which is not parameter order.
    EXPECT_EQ(kits[1].settings[3].id, "bd_attack");
    EXPECT_EQ(kits[2].settings[16].id, "dly_time");
    EXPECT_EQ(kits[2].settings[17].id, "dly_pp");
}

TEST(FactoryKits, FirstKitAndIndexesOutsideTheListGiveTheDefaults) {
    KorvoProcessor p;
    const auto defaults = kitDefaults(p);
    // One value for each kit parameter, whether or not a kit mentions it.
    ASSERT_EQ(defaults.size(), 148u);
    EXPECT_EQ(kitValues(p), defaults); // a new processor holds the first kit unedited
    // With five kits the valid indexes are 0 to 4, so -1 and 5 are the nearest misses. They fall
    // back to the defaults rather than fail.
    for (int index : {0, -1, 5, 1000})
        EXPECT_EQ(halden::factoryKitValues(p, index), defaults) << index;
}

TEST(FactoryKits, ApplyingFromTheDefaultsChangesExactlyWhatDiffers) {
    struct Case {
        int index;
        // Can be lower than the kit's number of settings, because storing a default value changes
        // nothing: kit 3 has 24 settings but 23 changes, and kit 4 has 25 but 24.
        int changed;
        std::vector<std::pair<const char*, float>> values;
    };
    const Case cases[] = {
        {1, 24, {{"bd_dist_type", 2}, {"bd_attack", 18}, {"volume", 84}}},
        {2, 27, {{"dly_time", 2}, {"dly_pp", 1}, {"sd_dist_type", 1}, {"master_drive", 14}}},
        // Its bd_dist_type equals the default.
        {3, 23, {{"bd_dist_type", 0}, {"oh_tune", 78}, {"rev_hpf", 74}}},
        // Its dly_time equals the default.
        {4, 24, {{"dly_time", 7}, {"cb_level", 78}, {"rs_pan", 52}}},
    };
    for (const auto& c : cases) {
        // A new processor for each case, so the starting point is the defaults and not the
        // previous kit.
        KorvoProcessor p;
        const auto kit = halden::factoryKitValues(p, c.index);
        ASSERT_EQ(kit.size(), 148u);
        const auto before = plainValues(p);
        applyKitValues(p, kit);
        const auto changed = changedIds(before, plainValues(p));
        EXPECT_EQ(changed.size(), c.changed) << c.index << ": " << changed.joinIntoString(",");
        // Applying a kit must leave parameters outside the kit set alone.
        for (const auto& id : changed)
            EXPECT_TRUE(p.kitParameterIds().contains(id)) << id;
        // Reading back exactly what was applied shows that nothing is lost on the way through the
        // parameters.
        EXPECT_EQ(kitValues(p), kit) << c.index;
        for (const auto& [id, value] : c.values)
            EXPECT_EQ(kitValue(p, kit, id), value) << c.index << " " << id;
    }
}

// A kit replaces the whole sound instead of being laid over the last one. After the second kit
// lt_decay goes from 84 to 68 and bd_dist_type from 2 to 0, so the result does not depend on which
// kit came before.
TEST(FactoryKits, TrapRoomAfterLongBoomReturnsLongBoomsOtherChangesToDefault) {
    KorvoProcessor p;
    applyKitValues(p, halden::factoryKitValues(p, 1));
    EXPECT_EQ(p.state().getRawParameterValue("lt_decay")->load(), 84.0f);
    EXPECT_EQ(p.state().getRawParameterValue("bd_dist_type")->load(), 2.0f);

    const auto trapRoom = halden::factoryKitValues(p, 3);
    applyKitValues(p, trapRoom);
    EXPECT_EQ(kitValues(p), trapRoom);
    const std::pair<const char*, float> expected[] = {{"lt_decay", 68}, {"mt_decay", 56},    {"cy_decay", 70},
                                                      {"rev_tone", 57}, {"bd_dist_type", 0}, {"bd_tone", 24}};
    for (const auto& [id, value] : expected)
        EXPECT_EQ(p.state().getRawParameterValue(id)->load(), value) << id;
}

// The real processor's parameters with a kit list of the test's own.
class HostWithKits : public halden::KitHost {
  public:
    // Keeps a reference to the processor, which must outlive this host, but owns its kit list.
    HostWithKits(KorvoProcessor& p, std::vector<halden::FactoryKit> kits) : p_(p), kits_(std::move(kits)) {}
    juce::AudioProcessor& processor() override { return p_; }
    juce::StringArray kitParameterIds() const override { return p_.kitParameterIds(); }
    const std::vector<halden::FactoryKit>& factoryKits() const override { return kits_; }

  private:
    KorvoProcessor& p_;
    std::vector<halden::FactoryKit> kits_;
};

TEST(FactoryKits, ValuesAreRoundedLimitedAndOnlyForKitParameters) {
    KorvoProcessor p;
    // Values are rounded and held within each parameter's range: 12.5 becomes 13, 1.49 becomes 1,
    // 200 stops at 127, 9 at 6 and -1.5 at 0. When an id appears twice the later entry wins, so
    // cp_level ends at 20. The last four ids get no place in the result, and the unknown one among
    // them causes no failure.
    HostWithKits host(p, {{"Odd",
                           {{"bd_tune", 12.5f},
                            {"bd_decay", -0.5f},
                            {"sd_tune", 200.0f},
                            {"bd_dist_type", 9.0f},
                            {"hh_choke", 1.49f},
                            {"lt_tune", -1.5f},
                            {"mt_tune", 99.5f},
                            {"cp_level", 10.0f},
                            {"cp_level", 20.0f},
                            {"mute_bd", 1.0f},
                            {"note_map", 1.0f},
                            {"fill_every", 3.0f},
                            {"no_such_id", 5.0f}}}});
    const auto values = halden::factoryKitValues(host, 0);
    // Starting from the defaults means the comparison also catches changes to parameters that the
    // kit should not touch.
    auto expected = kitDefaults(p);
    const std::pair<const char*, float> set[] = {{"bd_tune", 13},     {"bd_decay", 0}, {"sd_tune", 127},
                                                 {"bd_dist_type", 6}, {"hh_choke", 1}, {"lt_tune", 0},
                                                 {"mt_tune", 100},    {"cp_level", 20}};
    for (const auto& [id, value] : set)
        expected[static_cast<size_t>(p.kitParameterIds().indexOf(id))] = value;
    EXPECT_EQ(values, expected);
    // Index 1 exists in the built-in list but not in this one-kit list, so getting the defaults
    // proves that the host's own list sets the limit.
    EXPECT_EQ(halden::factoryKitValues(host, 1), kitDefaults(p));
}

} // namespace
} // namespace halden
