// The learned controls without the processor: names, the map's rules, how
// each input moves its control (pick-up, 14 bits, relative encoders,
// switches), tap tempo, and the map's hand-over to another thread.
#include "LearnMapStore.h"
#include "MidiLearnPlayer.h"
#include "ParameterTable.h"
#include "TapTempo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace korvo;

int rowOf(std::string_view id) {
    for (size_t row = 0; row < kParameters.size(); ++row)
        if (kParameters[row].id == id)
            return static_cast<int>(row);
    ADD_FAILURE() << id;
    return 0;
}

MidiMapping mapping(std::string_view target, LearnInput input, int number, int channel = 0) {
    const auto parsed = parseLearnTarget(target);
    EXPECT_TRUE(parsed) << target;
    return {static_cast<uint8_t>(channel), input, static_cast<uint8_t>(number), parsed.value_or(LearnTarget{})};
}

// The parameters as the processor would hold them, and what the player did.
struct FakeSink final : LearnSink {
    FakeSink() {
        for (size_t row = 0; row < kParameters.size(); ++row)
            values[row] = kParameters[row].defaultValue;
    }
    int current(const LearnTarget& target) const override {
        return target.action == LearnAction::parameter ? values[target.index]
                                                       : knobs[static_cast<size_t>(target.action)];
    }
    void apply(const LearnEffect& effect) override {
        effects.push_back(effect);
        if (effect.action == LearnAction::parameter)
            values[effect.index] = effect.value;
        else
            knobs[static_cast<size_t>(effect.action)] = effect.value;
    }
    std::array<int, kNumHostParameters> values{};
    std::array<int, 16> knobs{}; // by action: tempo, swing and accent
    int knob(LearnAction action) const { return knobs[static_cast<size_t>(action)]; }
    std::vector<LearnEffect> effects;
};

struct Player {
    explicit Player(std::initializer_list<MidiMapping> mappings) {
        MidiLearnMap map;
        for (const auto& m : mappings)
            EXPECT_TRUE(map.learn(m));
        player.setMap(map);
    }
    bool cc(int number, int value, int channel = 0) {
        return player.take(static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(number),
                           static_cast<uint8_t>(value), sink);
    }
    bool note(int number, int velocity, int channel = 0) {
        return player.take(static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(number),
                           static_cast<uint8_t>(velocity), sink);
    }
    int value(std::string_view id) const { return sink.values[static_cast<size_t>(rowOf(id))]; }
    MidiLearnPlayer player;
    FakeSink sink;
};

TEST(MidiLearn, TargetsReadAndWriteByName) {
    for (const char* name :
         {"bd_tune", "mute_cy", "fill_every", "master_drive", "play", "stop", "fill", "tap", "kit_prev", "kit_next",
          "tempo", "swing", "accent", "solo_sd", "pad_cy", "pattern_1", "pattern_16"}) {
        const auto target = parseLearnTarget(name);
        ASSERT_TRUE(target) << name;
        EXPECT_EQ(learnTargetName(*target), name);
    }
    // The fill parameter is the fill button.
    EXPECT_EQ(parseLearnTarget("fill")->action, LearnAction::fill);
    EXPECT_EQ(parseLearnTarget("pattern_10")->index, 9);
    EXPECT_TRUE(isSwitchTarget(*parseLearnTarget("pattern_3")));
    for (const char* bad : {"", "bd", "solo_", "solo_xx", "pad_bd ", "PLAY", "kit", "pattern_", "pattern_0",
                            "pattern_17", "pattern_01", "pattern_1x", "pattern_-1", "pattern_100"})
        EXPECT_FALSE(parseLearnTarget(bad)) << bad;
    EXPECT_TRUE(isSwitchTarget(*parseLearnTarget("mute_bd")));
    EXPECT_TRUE(isSwitchTarget(*parseLearnTarget("pad_bd")));
    EXPECT_FALSE(isSwitchTarget(*parseLearnTarget("bd_tune")));
    EXPECT_FALSE(isSwitchTarget(*parseLearnTarget("fill_every")));
    EXPECT_FALSE(isSwitchTarget(*parseLearnTarget("tempo")));
    EXPECT_EQ(highestValueOf(*parseLearnTarget("tempo")), kTempoSteps);
    EXPECT_EQ(highestValueOf(*parseLearnTarget("swing")), kSwingSteps);
    EXPECT_EQ(highestValueOf(*parseLearnTarget("fill_every")), static_cast<int>(std::size(kFillEveryChoices)) - 1);
}

TEST(MidiLearn, InputsFitTheirNumbers) {
    struct Case {
        LearnInput input;
        bool isNote;
        int number;
        bool fits;
    } cases[] = {
        {LearnInput::note, true, 0, true},
        {LearnInput::note, true, 127, true},
        {LearnInput::controller, true, 36, false},
        {LearnInput::note, false, 36, false},
        {LearnInput::controller, false, 1, true},
        {LearnInput::controller, false, 119, true},
        {LearnInput::controller, false, 0, false},
        {LearnInput::controller, false, 32, false},
        {LearnInput::controller, false, 120, false},
        {LearnInput::controller14, false, 31, true},
        {LearnInput::controller14, false, 33, false},
        {LearnInput::relativeTwos, false, 33, true},
        {LearnInput::relativeOffset, false, 128, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inputFits(c.input, c.isNote, c.number), c.fits)
            << learnInputName(c.input) << " " << c.isNote << " " << c.number;
}

TEST(MidiLearn, ALearnedControlReplacesWhatSharedItsSourceOrTarget) {
    MidiLearnMap map;
    ASSERT_TRUE(map.learn(mapping("bd_tune", LearnInput::controller, 74)));
    ASSERT_TRUE(map.learn(mapping("sd_tune", LearnInput::controller, 75)));
    ASSERT_TRUE(map.learn(mapping("play", LearnInput::note, 74)));
    EXPECT_EQ(map.count, 3); // a note and a controller of one number are apart
    // The same controller on another channel is another source.
    ASSERT_TRUE(map.learn(mapping("lt_tune", LearnInput::controller, 74, 1)));
    EXPECT_EQ(map.count, 4);
    // Controller 75 again: sd_tune's mapping goes.
    ASSERT_TRUE(map.learn(mapping("mt_tune", LearnInput::controller, 75)));
    EXPECT_EQ(map.count, 4);
    EXPECT_EQ(learnTargetName(map.mappings[3].target), "mt_tune");
    // bd_tune learned again elsewhere: its old mapping goes.
    ASSERT_TRUE(map.learn(mapping("bd_tune", LearnInput::controller, 20)));
    EXPECT_EQ(map.count, 4);
    // A 14-bit mapping on 7 takes 39 too.
    ASSERT_TRUE(map.learn(mapping("ht_tune", LearnInput::controller, 39)));
    ASSERT_TRUE(map.learn(mapping("lc_tune", LearnInput::controller14, 7)));
    for (int i = 0; i < map.count; ++i)
        EXPECT_NE(learnTargetName(map.mappings[static_cast<size_t>(i)].target), "ht_tune");

    MidiLearnMap full;
    for (int n = 0; n < kMaxMappings; ++n)
        ASSERT_TRUE(full.learn(
            {0, LearnInput::note, static_cast<uint8_t>(n), {LearnAction::parameter, static_cast<uint8_t>(n)}}));
    const MidiLearnMap before = full;
    EXPECT_FALSE(full.learn({5, LearnInput::controller, 1, {LearnAction::parameter, 150}}));
    EXPECT_TRUE(full == before);
    // In place of one it replaces, it fits.
    EXPECT_TRUE(full.learn({5, LearnInput::controller, 1, {LearnAction::parameter, 3}}));
    EXPECT_EQ(full.count, kMaxMappings);
    EXPECT_TRUE(full.remove(0));
    EXPECT_FALSE(full.remove(full.count));
    EXPECT_EQ(full.count, kMaxMappings - 1);
}

// An absolute knob follows the controller only once it meets or passes the
// knob's value, and again after something else moved the knob.
TEST(MidiLearn, AnAbsoluteControllerPicksTheKnobUp) {
    Player p({mapping("bd_tune", LearnInput::controller, 74)});
    ASSERT_EQ(p.value("bd_tune"), 64);
    EXPECT_TRUE(p.cc(74, 10)); // taken, but far below the knob
    EXPECT_TRUE(p.cc(74, 40));
    EXPECT_EQ(p.value("bd_tune"), 64);
    EXPECT_TRUE(p.sink.effects.empty());
    EXPECT_TRUE(p.cc(74, 70)); // passed 64: follows
    EXPECT_EQ(p.value("bd_tune"), 70);
    EXPECT_TRUE(p.cc(74, 3));
    EXPECT_EQ(p.value("bd_tune"), 3);

    // The panel moves the knob: the controller waits again.
    p.sink.values[static_cast<size_t>(rowOf("bd_tune"))] = 100;
    p.cc(74, 5);
    p.cc(74, 99);
    EXPECT_EQ(p.value("bd_tune"), 100);
    p.cc(74, 100); // meets it
    p.cc(74, 101);
    EXPECT_EQ(p.value("bd_tune"), 101);

    // Across a choice's values, the ends reach the first and last.
    Player choices({mapping("bd_dist_type", LearnInput::controller, 20)});
    choices.cc(20, 0); // meets the default, 0
    choices.cc(20, 127);
    EXPECT_EQ(choices.value("bd_dist_type"), static_cast<int>(std::size(kDistortionTypes)) - 1);
    choices.cc(20, 64);
    EXPECT_EQ(choices.value("bd_dist_type"), 3);
}

TEST(MidiLearn, AFourteenBitPairMovesTheKnobFromBothHalves) {
    Player p({mapping("sd_decay", LearnInput::controller14, 7)});
    // From the top to the bottom passes the default, 108: picked up.
    EXPECT_TRUE(p.cc(7, 127));
    EXPECT_EQ(p.value("sd_decay"), 108);
    EXPECT_TRUE(p.cc(7, 0));
    EXPECT_EQ(p.value("sd_decay"), 0);
    EXPECT_TRUE(p.cc(39, 127)); // the fine half, over coarse 0
    EXPECT_EQ(p.value("sd_decay"), 1);
    p.cc(7, 127);
    EXPECT_TRUE(p.cc(39, 127));
    EXPECT_EQ(p.value("sd_decay"), 127);
    EXPECT_FALSE(p.cc(8, 10));
}

TEST(MidiLearn, RelativeEncodersStepFromTheValueInBothEncodings) {
    struct Case {
        LearnInput input;
        int up, down, bigDown;
    } cases[] = {{LearnInput::relativeTwos, 1, 127, 118}, {LearnInput::relativeOffset, 65, 63, 54}};
    for (const auto& c : cases) {
        Player p({mapping("bd_decay", c.input, 16)});
        const int start = p.value("bd_decay");
        p.cc(16, c.up);
        p.cc(16, c.up);
        EXPECT_EQ(p.value("bd_decay"), start + 2) << learnInputName(c.input);
        p.cc(16, c.down);
        EXPECT_EQ(p.value("bd_decay"), start + 1);
        for (int i = 0; i < 20; ++i)
            p.cc(16, c.bigDown); // ten down each time: held at 0
        EXPECT_EQ(p.value("bd_decay"), 0);
        // No pick-up: a value moved elsewhere is stepped from where it is.
        p.sink.values[static_cast<size_t>(rowOf("bd_decay"))] = 50;
        p.cc(16, c.up);
        EXPECT_EQ(p.value("bd_decay"), 51);
    }
}

// The tempo, swing and accent knobs move across their own steps, with the
// same pick-up and encoders as the parameters.
TEST(MidiLearn, KnobsThatAreNoParametersMoveAcrossTheirSteps) {
    Player p({mapping("tempo", LearnInput::relativeOffset, 20), mapping("swing", LearnInput::controller, 21),
              mapping("accent", LearnInput::controller14, 22)});
    p.sink.knobs[static_cast<size_t>(LearnAction::tempo)] = 90; // 120 BPM
    p.cc(20, 65);
    p.cc(20, 74); // ten up
    EXPECT_EQ(p.sink.knob(LearnAction::tempo), 101);
    for (int i = 0; i < 30; ++i)
        p.cc(20, 127); // held at the top
    EXPECT_EQ(p.sink.knob(LearnAction::tempo), kTempoSteps);

    p.cc(21, 127); // swing at 50 %: far above, not picked up
    EXPECT_EQ(p.sink.knob(LearnAction::swing), 0);
    p.cc(21, 0); // passes it
    p.cc(21, 64);
    EXPECT_EQ(p.sink.knob(LearnAction::swing), 13); // (64 * 25 + 63) / 127

    p.cc(22, 0); // accent at 0: met
    p.cc(22, 127);
    p.cc(54, 127);
    EXPECT_EQ(p.sink.knob(LearnAction::accent), kAccentSteps);
    EXPECT_EQ(p.sink.effects.back().action, LearnAction::accent);
}

TEST(MidiLearn, SwitchesArePressedByNotesAndByControllersRising) {
    Player p({mapping("mute_sd", LearnInput::note, 40), mapping("play", LearnInput::controller, 102),
              mapping("pad_bd", LearnInput::note, 41), mapping("fill_every", LearnInput::note, 42),
              mapping("stop", LearnInput::relativeOffset, 103)});
    EXPECT_TRUE(p.note(40, 90));
    EXPECT_EQ(p.value("mute_sd"), 1);
    EXPECT_TRUE(p.note(40, 0)); // its release is taken and does nothing
    EXPECT_TRUE(p.player.take(0x80, 40, 0, p.sink));
    EXPECT_EQ(p.value("mute_sd"), 1);
    p.note(40, 1);
    EXPECT_EQ(p.value("mute_sd"), 0);

    p.sink.effects.clear();
    p.cc(102, 127); // press
    p.cc(102, 100); // still held
    p.cc(102, 0);   // released
    p.cc(102, 64);  // pressed again
    ASSERT_EQ(p.sink.effects.size(), 2u);
    EXPECT_EQ(p.sink.effects[0].action, LearnAction::play);

    p.sink.effects.clear();
    p.note(41, 77);
    ASSERT_EQ(p.sink.effects.size(), 1u);
    EXPECT_EQ(p.sink.effects[0].action, LearnAction::pad);
    EXPECT_EQ(p.sink.effects[0].index, BD);
    EXPECT_EQ(p.sink.effects[0].value, 77);

    // A choice steps through its values and round again.
    const int choices = static_cast<int>(std::size(kFillEveryChoices));
    for (int i = 1; i <= choices; ++i) {
        p.note(42, 100);
        EXPECT_EQ(p.value("fill_every"), i % choices);
    }

    p.sink.effects.clear();
    p.cc(103, 65);
    p.cc(103, 63); // turned down: nothing
    ASSERT_EQ(p.sink.effects.size(), 1u);
    EXPECT_EQ(p.sink.effects[0].action, LearnAction::stop);
}

TEST(MidiLearn, OnlyItsChannelAndNumberReachAControl) {
    Player p({mapping("bd_tune", LearnInput::controller, 74, 3), mapping("pad_sd", LearnInput::note, 38, 9)});
    EXPECT_FALSE(p.cc(74, 64, 0));
    EXPECT_FALSE(p.cc(75, 64, 3));
    EXPECT_FALSE(p.note(38, 100, 0));
    EXPECT_FALSE(p.note(74, 100, 3));                 // a note of the controller's number
    EXPECT_FALSE(p.player.take(0xE3, 0, 64, p.sink)); // pitch bend
    EXPECT_FALSE(p.player.take(0xC9, 38, 0, p.sink)); // program change
    EXPECT_TRUE(p.sink.effects.empty());
    EXPECT_TRUE(p.cc(74, 64, 3));
    EXPECT_TRUE(p.note(38, 100, 9));
}

TEST(TapTempo, TapsGiveTheirTempoAndALongPauseStartsOver) {
    TapTempo taps;
    EXPECT_FALSE(taps.tap(10.0));
    EXPECT_DOUBLE_EQ(*taps.tap(10.5), 120.0);
    EXPECT_DOUBLE_EQ(*taps.tap(11.0), 120.0);
    // The mean of the last three intervals: 0.5, 0.5, 0.6.
    EXPECT_DOUBLE_EQ(*taps.tap(11.6), 112.5);
    EXPECT_DOUBLE_EQ(*taps.tap(12.0), 120.0); // 0.5, 0.6, 0.4
    EXPECT_FALSE(taps.tap(14.5));             // more than 2 s: a new start
    EXPECT_DOUBLE_EQ(*taps.tap(14.6), 300.0); // clamped
    EXPECT_FALSE(taps.tap(14.6));             // not after the last: a new start
    EXPECT_DOUBLE_EQ(*taps.tap(16.5), 31.6);
}

// One thread learns and publishes while another takes snapshots as the
// audio thread does: every snapshot taken is a map that was published whole.
TEST(LearnMapStore, EverySnapshotIsAWholePublishedMap) {
    LearnMapStore store;
    std::atomic<bool> done{false};
    std::thread editor([&] {
        for (int n = 1; n <= 3000; ++n)
            store.edit([n](MidiLearnMap& map) {
                map.clear();
                // n % 100 + 1 mappings, each targeting row n % 100.
                for (int i = 0; i <= n % 100; ++i)
                    map.mappings[static_cast<size_t>(i)] = {static_cast<uint8_t>(n % 16),
                                                            LearnInput::note,
                                                            static_cast<uint8_t>(i),
                                                            {LearnAction::parameter, static_cast<uint8_t>(n % 100)}};
                map.count = n % 100 + 1;
            });
        done.store(true);
    });
    uint64_t seen = 0;
    int taken = 0;
    bool whole = true;
    MidiLearnMap map;
    auto check = [&] {
        if (map.count == 0)
            return; // the empty map the store starts with
        ++taken;
        for (int i = 0; i < map.count; ++i) {
            const auto& m = map.mappings[static_cast<size_t>(i)];
            whole = whole && m.target.index == map.mappings[0].target.index && m.number == i &&
                    m.channel == map.mappings[0].channel && map.count == 1 + m.target.index;
        }
    };
    while (!done.load())
        if (store.trySnapshot(map, seen))
            check();
    if (store.trySnapshot(map, seen))
        check();
    editor.join();
    EXPECT_TRUE(whole);
    EXPECT_GT(taken, 0);
    EXPECT_TRUE(store.copy() == map);
    EXPECT_EQ(store.revision(), 3000u);
}

} // namespace
