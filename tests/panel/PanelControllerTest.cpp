// The panel controller on a real processor: status ticks and their cadence,
// the host tempo, panel settings, and panel work beside the audio thread.
#include "PanelController.h"
#include "AllocationCounter.h"
#include "ControllerRig.h"
#include "FileTestSupport.h"
#include "ProcessorTestSupport.h"
#include "SequencerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace halden {
namespace {

using namespace test;
using halden::PanelController;

// The tick must hold a params object, because the pointer to it is used without a test.
int paramCount(const juce::var& tick) { return tick["params"].getDynamicObject()->getProperties().size(); }

// Page 2 opens only after page 1 has had its full tick and a parameter has changed. One sendTicks
// then has to give page 1 the single change and page 2 the whole set, so what was already sent is
// tracked for each page.
TEST(PanelTicks, FirstTickOfEveryPageCarriesEveryParameterThenOnlyChanges) {
    auto p = makePlugin();
    ControllerRig rig(*p);
    rig.controller.pageOpened(1);
    rig.controller.sendTicks(1000);
    ASSERT_EQ(rig.ticks[1].size(), 1u);
    EXPECT_EQ(paramCount(rig.ticks[1][0]), korvo::kNumHostParameters);
    EXPECT_TRUE(rig.ticks[1][0].hasProperty("kit"));

    rig.call("setParam", {juce::var("sd_tune"), juce::var(0.25)});
    rig.controller.pageOpened(2);
    rig.controller.sendTicks(1016);
    // A reference into the page's vector: no tick may be sent while it is in use, as a push could
    // move the elements.
    const auto& first = rig.ticks[1].back();
    EXPECT_EQ(paramCount(first), 1);
    EXPECT_NEAR(static_cast<double>(first["params"]["sd_tune"]), 0.25, 0.01);
    EXPECT_EQ(paramCount(rig.ticks[2].back()), korvo::kNumHostParameters);

    // The keys in their order.
    juce::StringArray keys;
    for (const auto& property : first.getDynamicObject()->getProperties())
        keys.add(property.name.toString());
    // There is no rev among the keys, since setting a parameter does not move the pattern's
    // revision.
    EXPECT_EQ(keys.joinIntoString(","),
              "pos,playing,fill,fpos,host,sync,bpm,peak,hits,pattern,queued,entry,params,kit");
}

// The clock is passed in by hand, so the cadence depends on these numbers and not on real time.
// The loop covers 150 ticks of 16 ms, 2,400 ms in all, which leaves room for several of the slow
// ticks after the first second.
TEST(PanelTicks, IdleCadenceIsEveryTickForOneSecondThenEveryFifteenth) {
    auto p = makePlugin();
    ControllerRig rig(*p);
    rig.controller.pageOpened(1);
    juce::uint32 now = 5000;
    rig.controller.sendTicks(now); // the change: every parameter
    std::vector<juce::uint32> sent;
    for (int i = 1; i <= 150; ++i) {
        now += 16;
        const auto before = rig.ticks[1].size();
        rig.controller.sendTicks(now);
        if (rig.ticks[1].size() > before)
            sent.push_back(now - 5000);
    }
    // 62 ticks within the second after the change, then one in every 15.
    ASSERT_GE(sent.size(), 62u);
    // The 62nd tick comes 992 ms after the change, still within the second; the 63rd would come at
    // 1,008 ms.
    EXPECT_EQ(sent[61], 62u * 16);
    // Starts at 63 so that the first gap compared is between two slow ticks. The gap from sent[61]
    // to sent[62] spans the change of cadence and is left unchecked.
    for (size_t i = 63; i < sent.size(); ++i)
        EXPECT_EQ(sent[i] - sent[i - 1], 15u * 16);

    // While playing, every tick is sent.
    p->play();
    // By now the controller is in its slow cadence, so playing has to bring back a tick for each
    // call and not merely keep a fast cadence going.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    p->prepareToPlay(44100.0, 256);
    for (int i = 0; i < 20; ++i) {
        p->processBlock(buffer, midi);
        const auto before = rig.ticks[1].size();
        rig.controller.sendTicks(now += 16);
        EXPECT_EQ(rig.ticks[1].size(), before + 1);
    }
}

// A page that says it is hidden gets one tick in fifteen while playing, and
// that tick holds what changed meanwhile; shown again, it gets every tick at
// once. Only a boolean hides a page.
TEST(PanelTicks, AHiddenPageGetsEveryFifteenthTickWithTheChangesMeanwhile) {
    auto p = makePlugin();
    ControllerRig rig(*p);
    rig.controller.pageOpened(1);
    rig.controller.pageOpened(2);
    juce::uint32 now = 1000;
    rig.controller.sendTicks(now);
    p->play();
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    p->prepareToPlay(44100.0, 256);
    // One audio block, then one tick 16 ms later, so the number of ticks asked for equals the
    // number of chances each page had to receive one.
    const auto playFor = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            p->processBlock(buffer, midi);
            rig.controller.sendTicks(now += 16);
        }
    };

    // None of these may hide page 1: the text "false", the number 0 and a void value could all
    // pass for false if they were merely converted. The page then has its opening tick and three
    // more, four in all.
    for (const auto& notBoolean : {juce::var("false"), juce::var(0), juce::var()})
        rig.call("pageShown", {notBoolean});
    playFor(3);
    EXPECT_EQ(rig.ticks[1].size(), 4u);

    rig.call("pageShown", {juce::var(false)});
    rig.call("setParam", {juce::var("sd_tune"), juce::var(0.25)});
    // The counts are taken after the page is hidden and before the next tick, so hiddenFrom is
    // also the index of the first tick that the hidden page receives.
    const auto hiddenFrom = rig.ticks[1].size(), otherFrom = rig.ticks[2].size();
    playFor(45);
    EXPECT_EQ(rig.ticks[2].size() - otherFrom, 45u);
    // 45 ticks at one in fifteen make three, while page 2, which stays shown, gets all 45.
    ASSERT_EQ(rig.ticks[1].size() - hiddenFrom, 3u);
    // The parameter was set after hiding and before the first of the 45 ticks. It must wait for
    // the tick the page does get, and not be counted as sent in one that was held back.
    EXPECT_NEAR(static_cast<double>(rig.ticks[1][hiddenFrom]["params"]["sd_tune"]), 0.25, 0.01);

    // Three ticks while hidden and two now make five: the first tick after showing is sent without
    // waiting for the rest of a group of fifteen.
    rig.call("pageShown", {juce::var(true)});
    playFor(2);
    EXPECT_EQ(rig.ticks[1].size() - hiddenFrom, 5u);
}

// The revision in the page's latest tick, if that tick carried one.
std::optional<juce::int64> tickRevision(const std::vector<juce::var>& ticks) {
    // No value means that the latest tick told of no change, which is different from a revision of
    // zero.
    if (ticks.empty() || !ticks.back().hasProperty("rev"))
        return std::nullopt;
    return static_cast<juce::int64>(ticks.back()["rev"]);
}

TEST(PanelTicks, ThePatternRevisionComesInATickWheneverThePatternChangedFromAnywhere) {
    auto p = makePlugin();
    ControllerRig rig(*p);
    rig.controller.pageOpened(1);
    juce::uint32 now = 1000;
    rig.controller.sendTicks(now);
    const auto first = tickRevision(rig.ticks[1]);
    ASSERT_TRUE(first.has_value()) << "a page's first tick tells the revision";

    // Two hexadecimal digits for each step, 64 steps for the lane and 16 for the fill; 6e is 110.
    const juce::String velocities = juce::String::repeatedString("6e", 64);
    const juce::String fillVelocities = juce::String::repeatedString("6e", 16);
    const juce::Array<juce::var> stepOne(juce::var(0), 2, 0, 16, 3, 0, 0, velocities, 0, 0, fillVelocities, 2, 0, 0, 0);
    auto other = makePlugin();
    // A second processor supplies a state whose first lane, 0x1111, differs from the mask 2 that
    // the page sends below, so restoring it is a real change.
    other->setLane({0, 0x1111, 0, 16, 3});
    juce::MemoryBlock otherState;
    other->getStateInformation(otherState);

    // One action and whether the next tick must carry a revision because of it.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    // The order matters, because the steps share one processor. Sending the same steps again is no
    // change only because the entry before it has just set them, and the restored state comes last
    // so that its lane can be checked after the loop.
    const Step steps[] = {
        {"nothing", [] {}, false},
        {"the transport", [&] { rig.call("transport", {juce::var("play")}); }, false},
        {"a parameter",
         [&] {
             rig.call("setParam", {juce::var("sd_tune"), juce::var(0.3)});
         },
         false},
        {"steps from a page", [&] { EXPECT_EQ(rig.call("seqSteps", stepOne), juce::var(true)); }, true},
        {"the same steps again", [&] { EXPECT_EQ(rig.call("seqSteps", stepOne), juce::var(true)); }, false},
        {"steps that do not read",
         [&] {
             // Two arguments are fewer than the call needs, which is answered with a void value;
             // the calls that were carried out answer true.
             EXPECT_EQ(rig.call("seqSteps", {juce::var(0), juce::var(2)}), juce::var());
         },
         false},
        {"swing from a page", [&] { rig.call("seqSwing", {juce::var(0.6)}); }, true},
        {"a state restored by the host",
         [&] { p->setStateInformation(otherState.getData(), static_cast<int>(otherState.getSize())); }, true},
    };
    auto last = *first;
    for (const auto& step : steps) {
        step.act();
        // One tick after each action, so a revision found in it can only come from that action.
        rig.controller.sendTicks(now += 16);
        const auto told = tickRevision(rig.ticks[1]);
        EXPECT_EQ(told.has_value(), step.moves) << step.what;
        if (told) {
            // Revisions need only grow. How far one change moves them is not fixed here.
            EXPECT_GT(*told, last) << step.what;
            last = *told;
        }
        // The pattern the page fetches then is the program's, at that revision.
        const auto pattern = rig.call("getPattern");
        // Checked after the actions that change nothing too: the tick is silent then, and the
        // fetched pattern must still bear the last revision told.
        EXPECT_EQ(static_cast<juce::int64>(pattern["rev"]), last) << step.what;
        // The page gets a lane's mask in halves; lo holds the low 32 bits, steps 1 to 32.
        EXPECT_EQ(static_cast<juce::int64>(pattern["lo"][0]),
                  static_cast<juce::int64>(p->copyPattern().lane[0] & 0xffffffff))
            << step.what;
    }
    EXPECT_EQ(p->copyPattern().lane[0], 0x1111u);
}

// Both pages must see the same hits and peak although reading clears them, so the controller has
// to read once in a sendTicks and share the result. Reading again for page 2 would give it zero.
TEST(PanelTicks, HitsAndPeakAreReadAndClearedOnceForAllPages) {
    auto p = makePlugin();
    p->prepareToPlay(44100.0, 512);
    ControllerRig rig(*p);
    rig.controller.pageOpened(1);
    rig.controller.pageOpened(2);
    // Voices out of range are brought to the nearest lane: -4 becomes 0 and 20 becomes 15, which
    // set bits 0 and 15 of the hits, 0x8001.
    rig.call("audition", {-4});
    rig.call("audition", {20});
    juce::AudioBuffer<float> buffer(p->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    p->processBlock(buffer, midi);
    rig.controller.sendTicks(100);
    for (const PanelController::PageId page : {1u, 2u}) {
        EXPECT_EQ(static_cast<int>(rig.ticks[page].back()["hits"]), 0x8001) << page;
        EXPECT_GT(static_cast<double>(rig.ticks[page].back()["peak"]), 0.0) << page;
    }
    // Only 16 ms after the first tick, so this one is sent even though nothing plays. With no hits
    // since, the mask is back at zero.
    rig.controller.sendTicks(116);
    EXPECT_EQ(static_cast<int>(rig.ticks[1].back()["hits"]), 0);
}

TEST(PanelTicks, AHostTempoIsShownInsteadOfThePatternTempo) {
    SequencerRig seq(44100.0, 512, juce::AudioProcessor::wrapperType_VST3);
    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(98.0);
    info.setIsPlaying(true);
    info.setPpqPosition(0.0);
    head.position = info;
    seq.processor->setPlayHead(&head);
    ControllerRig rig(*seq.processor);
    rig.controller.pageOpened(1);
    // The host's position is taken up while a block is processed, so one block has to run before
    // the tick can show it.
    seq.run(512);
    rig.controller.sendTicks(10);
    const auto tick = rig.ticks[1].back();
    EXPECT_TRUE(static_cast<bool>(tick["host"]));
    EXPECT_EQ(static_cast<double>(tick["bpm"]), 98.0);
    // The host's 98 is only shown. The pattern keeps its own tempo of 120, and the state still
    // reports that.
    EXPECT_EQ(static_cast<double>(rig.call("getState")["seq"]["bpm"]), 120.0);
    // The head is declared after the rig and so destroyed before it; the processor must not be
    // left with a pointer to it.
    seq.processor->setPlayHead(nullptr);
}

// Panel calls and ticks between blocks leave the audio thread's work free of
// allocations and locks.
TEST(PanelTicks, PanelWorkBesideTheAudioThreadKeepsItAllocationFree) {
    // Where allocations cannot be counted, a count of zero would prove nothing, so the test is
    // skipped and does not pass emptily.
    if (!countsAllocations())
        GTEST_SKIP() << "a sanitizer's allocator stands in for the C library's here";
    auto p = makePlugin();
    p->prepareToPlay(48000.0, 512);
    ControllerRig rig(*p);
    rig.controller.pageOpened(1);
    rig.call("seqLane", {0, 0x5555, 0, 16, 3});
    rig.call("transport", {juce::var("play")});
    juce::AudioBuffer<float> buffer(p->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    long allocations = 0, locks = 0;
    for (int block = 0; block < 64; ++block) {
        // The values change from block to block, so the panel keeps making real edits. The lane
        // mask moves through 0x1111, 0x2222, 0x4444 and 0x8888, and the edits go round all 16
        // lanes.
        rig.call("setParam", {juce::var("bd_decay"), juce::var((block % 10) / 10.0)});
        rig.call("audition", {block % 16});
        rig.call("seqLane", {block % 16, 0x1111 << (block % 4), 0, 16, 3});
        rig.controller.sendTicks(static_cast<juce::uint32>(block * 16));
        // Opened after the panel calls, which may allocate, and closed at the end of each round,
        // so that only processBlock is counted.
        AllocationScope scope;
        p->processBlock(buffer, midi);
        allocations += scope.allocations();
        locks += scope.locks();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    // Shows that the panel really was at work beside the audio: 64 ticks were asked for while the
    // transport was set to play.
    EXPECT_GT(rig.ticks[1].size(), 60u);
}

// One byte of a per-lane hexadecimal text of the state, by lane and step.
int stateByte(const juce::var& seq, const char* key, int lane, int step) {
    // Two digits a step, so step 31 is read from characters 62 and 63.
    return seq[key][lane].toString().substring(step * 2, step * 2 + 2).getHexValue32();
}

// Step details, repeat fades and the seed through the controller's calls:
// each answers true, changes what it names and nothing else, moves the
// pattern's revision, and the state shows it.
TEST(PanelStepDetails, EachCallChangesWhatItNamesAndTheStateShowsIt) {
    // One processor serves all the cases, so their edits add up. The first case expects the fill
    // details of lane 3 untouched and therefore has to stand before the one that changes them.
    auto p = makePlugin();
    ControllerRig rig(*p);
    const auto fresh = rig.call("getState")["seq"];
    // Every step plays always, in its place, once: timings come moved by 50.
    const std::pair<const char*, const char*> defaults[] = {
        {"chance", "64"}, {"cond", "00"}, {"timing", "32"}, {"repeats", "01"}};
    // The bytes are hexadecimal: 64 is a chance of 100, and 32 is 50, a timing of 0 after the
    // shift. The fill's keys are the same names with an f in front, and the first lane and the
    // last fill lane stand for the rest.
    for (const auto& [key, byte] : defaults) {
        EXPECT_EQ(fresh[key][0].toString(), juce::String::repeatedString(byte, korvo::kMaxSteps)) << key;
        EXPECT_EQ(fresh[juce::Identifier("f" + juce::String(key))][15].toString(),
                  juce::String::repeatedString(byte, korvo::kFillSteps))
            << key;
    }
    EXPECT_EQ(static_cast<int>(fresh["fade"][7]), 100);
    EXPECT_EQ(static_cast<juce::int64>(fresh["seed"]), 0);

    // The check gets both the program's own pattern and what the page is told, so an edit that is
    // stored but wrongly reported fails as well.
    struct Case {
        const char* what;
        const char* call;
        juce::Array<juce::var> args;
        std::function<void(const korvo::Pattern&, const juce::var& seq)> check;
    };
    // The arguments of seqDetail are lane, fill flag, low and high half of the step mask, chance,
    // condition, timing and repeats. Here bits 0 and 31 of the low half name steps 1 and 32, and
    // bit 31 of the high half names step 64. The casts are needed because juce::var has no
    // constructor for an unsigned int.
    const Case cases[] = {
        {"steps 1, 32 and 64 of a lane: half of a chance, 3:4, a quarter late, three hits",
         "seqDetail",
         {3, 0, static_cast<juce::int64>(0x80000001), static_cast<juce::int64>(0x80000000), 50,
          korvo::loopCondition(3, 4), 25, 3},
         [](const korvo::Pattern& pattern, const juce::var& seq) {
             const korvo::StepDetail set{50, static_cast<uint8_t>(korvo::loopCondition(3, 4)), 25, 3};
             // The comparison works both ways: the three named steps must equal the new detail,
             // and the other 61 must not.
             for (int step = 0; step < korvo::kMaxSteps; ++step)
                 EXPECT_EQ(pattern.detail[3][static_cast<size_t>(step)] == set, step == 0 || step == 31 || step == 63)
                     << step;
             EXPECT_EQ(pattern.filldetail[3], korvo::Pattern().filldetail[3]);
             EXPECT_EQ(pattern.detail[2], korvo::Pattern().detail[2]);
             EXPECT_EQ(stateByte(seq, "chance", 3, 63), 50);
             EXPECT_EQ(stateByte(seq, "cond", 3, 31), korvo::loopCondition(3, 4));
             // Timings are reported moved by 50 so that they are never negative: 25 late reads 75.
             EXPECT_EQ(stateByte(seq, "timing", 3, 0), 75);
             EXPECT_EQ(stateByte(seq, "repeats", 3, 0), 3);
             EXPECT_EQ(stateByte(seq, "chance", 3, 1), 100);
         }},
        {"the earliest timing and the widest loop condition at the ends of their ranges",
         "seqDetail",
         {15, 0, 2, 0, 0, korvo::loopCondition(8, 8), -50, 4},
         [](const korvo::Pattern& pattern, const juce::var& seq) {
             // The mask 2 is bit 1, the lane's second step. A condition for loop a of b has the
             // number b * 8 + a - 1, so 8:8 is 71, and a timing of -50 is reported as 0.
             EXPECT_EQ(pattern.detail[15][1], (korvo::StepDetail{0, 71, -50, 4}));
             EXPECT_EQ(stateByte(seq, "timing", 15, 1), 0);
             EXPECT_EQ(stateByte(seq, "cond", 15, 1), 71);
         }},
        {"fill steps take only the low 16 bits of the mask",
         "seqDetail",
         {3, 1, 0x18001, 0xFFFF, 100, korvo::kConditionNotFirst, -10, 2},
         [](const korvo::Pattern& pattern, const juce::var& seq) {
             // The mask 0x18001 has bits 0, 15 and 16. A fill has 16 steps, so bit 16 is dropped,
             // and so is the whole high half; steps 1 and 16 are left.
             const korvo::StepDetail set{100, korvo::kConditionNotFirst, -10, 2};
             for (int step = 0; step < korvo::kFillSteps; ++step)
                 EXPECT_EQ(pattern.filldetail[3][static_cast<size_t>(step)] == set, step == 0 || step == 15) << step;
             EXPECT_EQ(pattern.detail[3][16].repeats, 1) << "the main lane is left alone";
             EXPECT_EQ(stateByte(seq, "ftiming", 3, 15), 40);
             EXPECT_EQ(stateByte(seq, "frepeats", 3, 0), 2);
             EXPECT_EQ(stateByte(seq, "fcond", 3, 0), korvo::kConditionNotFirst);
         }},
        {"a repeat fade at its lowest",
         "seqFade",
         {9, 25},
         [](const korvo::Pattern& pattern, const juce::var& seq) {
             EXPECT_EQ(pattern.repeatFade[9], 25);
             EXPECT_EQ(pattern.repeatFade[8], 100);
             EXPECT_EQ(static_cast<int>(seq["fade"][9]), 25);
         }},
        {"the largest seed",
         "seqSeed",
         {static_cast<juce::int64>(4294967295)},
         [](const korvo::Pattern& pattern, const juce::var& seq) {
             // The largest 32-bit value has to travel as a 64-bit integer, since as a signed
             // 32-bit one it would turn negative.
             EXPECT_EQ(pattern.seed, 4294967295u);
             EXPECT_EQ(static_cast<juce::int64>(seq["seed"]), 4294967295);
         }},
    };
    for (const auto& c : cases) {
        const auto revision = static_cast<juce::int64>(rig.call("getPattern")["rev"]);
        EXPECT_EQ(rig.call(c.call, c.args), juce::var(true)) << c.what;
        const auto seq = rig.call("getState")["seq"];
        // The revision is compared with the one read just before the call, so the growth belongs
        // to this case alone.
        EXPECT_GT(static_cast<juce::int64>(seq["rev"]), revision) << c.what;
        SCOPED_TRACE(c.what);
        c.check(p->copyPattern(), seq);
        // The same again is no change.
        EXPECT_EQ(rig.call(c.call, c.args), juce::var(true)) << c.what;
        // A call that repeats the present values still answers true, since its arguments were
        // read, but it must not publish a new revision.
        EXPECT_EQ(static_cast<juce::int64>(rig.call("getPattern")["rev"]), static_cast<juce::int64>(seq["rev"]))
            << c.what;
    }
}

TEST(PanelStepDetails, ArgumentsThatDoNotReadChangeNothing) {
    // An argument that does not read is answered with false, the default here. The cases with too
    // few arguments override it with a void value.
    struct Case {
        const char* what;
        const char* call;
        juce::Array<juce::var> args;
        juce::var answer = false;
    };
    // Makes a call that would be accepted and spoils one argument, so a refusal can only be due to
    // that one. Index 8 lies past the eight arguments and adds a ninth.
    const auto detail = [](int index, const juce::var& value) {
        juce::Array<juce::var> args{3, 0, 1, 0, 50, 0, 0, 2};
        if (index == 8)
            args.add(value);
        else
            args.set(index, value);
        return args;
    };
    // Two to the power of 32, the first value that no longer fits in 32 bits.
    const auto big = static_cast<juce::int64>(0x100000000);
    // The cases stand just outside the limits (101, -51, 24, 16) or have the wrong type, such as
    // 50.5, a text or a boolean where a whole number is needed. The condition 2 * 8 + 2 would mean
    // the third of two loops, which can never come.
    const Case cases[] = {
        {"seqDetail with one argument too few", "seqDetail", {3, 0, 1, 0, 50, 0, 0}, juce::var()},
        {"seqDetail with one argument too many", "seqDetail", detail(8, 1)},
        {"a voice beyond the lanes", "seqDetail", detail(0, 16)},
        {"a negative voice", "seqDetail", detail(0, -1)},
        {"a fill flag of 2", "seqDetail", detail(1, 2)},
        {"a fill flag as a boolean", "seqDetail", detail(1, true)},
        {"a low half beyond 32 bits", "seqDetail", detail(2, big)},
        {"a negative high half", "seqDetail", detail(3, -1)},
        {"a chance above 100", "seqDetail", detail(4, 101)},
        {"a negative chance", "seqDetail", detail(4, -1)},
        {"a fractional chance", "seqDetail", detail(4, 50.5)},
        {"a chance as text", "seqDetail", detail(4, "50")},
        {"a condition between the plain ones and the loops", "seqDetail", detail(5, 5)},
        {"a loop condition whose loop is beyond its count (3:2)", "seqDetail", detail(5, 2 * 8 + 2)},
        {"a loop condition of nine loops", "seqDetail", detail(5, korvo::loopCondition(1, 9))},
        {"a timing later than half a step", "seqDetail", detail(6, 51)},
        {"a timing earlier than half a step", "seqDetail", detail(6, -51)},
        {"no repeats", "seqDetail", detail(7, 0)},
        {"five repeats", "seqDetail", detail(7, 5)},
        {"repeats that are not a number", "seqDetail", detail(7, std::nan(""))},
        {"repeats that are nothing", "seqDetail", detail(7, juce::var())},
        {"seqFade without its percent", "seqFade", {3}, juce::var()},
        {"a fade below 25", "seqFade", {3, 24}},
        {"a fade above 100", "seqFade", {3, 101}},
        {"a fade for a voice beyond the lanes", "seqFade", {16, 50}},
        {"a fractional fade", "seqFade", {3, 60.5}},
        {"seqFade with one argument too many", "seqFade", {3, 50, 1}},
        {"seqSeed without a seed", "seqSeed", {}, juce::var()},
        {"a negative seed", "seqSeed", {-1}},
        {"a seed beyond 32 bits", "seqSeed", {big}},
        {"a fractional seed", "seqSeed", {1.5}},
        {"a seed as text", "seqSeed", {"7"}},
        {"seqSeed with one argument too many", "seqSeed", {7, 7}},
    };
    for (const auto& c : cases) {
        auto p = makePlugin();
        ControllerRig rig(*p);
        // Sets the step to values other than the defaults and other than those in detail(). A
        // refused call that wrote its remaining arguments, or reset the step, would then show.
        rig.call("seqDetail", {3, 0, 1, 0, 80, korvo::kConditionFill, 10, 2});
        const auto before = p->copyPattern();
        const auto revision = p->patternRevision();
        EXPECT_EQ(rig.call(c.call, c.args), c.answer) << c.what;
        EXPECT_TRUE(korvo::sameEditedContent(p->copyPattern(), before)) << c.what;
        // The content alone is not enough: publishing the same pattern again would leave it equal
        // but make the pages fetch it once more.
        EXPECT_EQ(p->patternRevision(), revision) << c.what;
    }
}

// Stores the text under ui exactly as given, so a test can also plant text that is not JSON. It is
// saved before returning, because the settings object under test reads the file for itself.
void writeSettings(const juce::File& file, const juce::String& uiText) {
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings(file, options);
    settings.setValue("ui", uiText);
    settings.saveIfNeeded();
}

// The view text goes into the saved state: text that state could not hold
// is refused, and whatever the page sent, the state still loads back whole.
TEST(PanelCalls, ViewStateKeepsOnlyTextASavedStateCanHold) {
    const auto withCharacter = [](juce::juce_wchar c) { return juce::String("{\"tab\"") + c + ":1}"; };
    // The longest text kept is 512 characters. Newline and tab are kept; the escape and bell
    // characters, the noncharacter U+FFFE and a lone surrogate are refused.
    const std::pair<juce::String, bool> cases[] = {
        {R"({"tab":2})", true},
        {"{\"note\":\"two\nlines\tand a tab\"}", true},
        {juce::String::repeatedString("x", 512), true},
        {juce::String::repeatedString("x", 513), false},
        {withCharacter(0x1b), false},
        {withCharacter(0x7), false},
        {withCharacter(0xFFFE), false},
        {withCharacter(0xD800), false},
    };
    for (const auto& [view, kept] : cases) {
        auto p = makePlugin();
        ControllerRig rig(*p);
        // A good text goes in first, so a refused one must leave this value in place; an empty
        // view would mean that the refusal had wiped it.
        rig.call("viewState", {juce::var(R"({"tab":1})")});
        rig.call("viewState", {juce::var(view)});
        EXPECT_EQ(p->state().state["view"].toString(), kept ? view : R"({"tab":1})") << view.quoted();

        juce::MemoryBlock saved;
        p->getStateInformation(saved);
        auto reloaded = makePlugin();
        reloaded->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        EXPECT_EQ(reloaded->state().state["view"].toString(), p->state().state["view"].toString()) << view.quoted();
    }
}

// A plug-in's whole state belongs to its host: the state file actions and
// the app actions for them do nothing there.
TEST(PanelCalls, APluginLeavesTheWholeStateToItsHost) {
    auto p = makePlugin();
    ControllerRig rig(*p);
    for (const char* command : {"stateSave", "stateLoad"})
        EXPECT_EQ(juce::JSON::toString(rig.call("exchange", {juce::var(command)}), true), R"({"msg": ""})") << command;
    for (const char* action : {"save", "load"})
        rig.call("appAction", {juce::var(action)});
    // Had either action opened a file dialog or begun to save or load, the file actions would be
    // busy now.
    EXPECT_FALSE(rig.controller.fileActions().isBusy());
}

// Every plug-in with the voice outputs offers them, LV2 as VST3; the
// standalone has none. The option works the same wherever it is offered.
TEST(PanelCalls, SeparateOutputsAreOfferedWhereverThePluginHasTheVoiceOutputs) {
    const std::pair<juce::AudioProcessor::WrapperType, bool> cases[] = {
        {juce::AudioProcessor::wrapperType_Standalone, false},
        {juce::AudioProcessor::wrapperType_VST3, true},
        {juce::AudioProcessor::wrapperType_LV2, true},
    };
    for (const auto& [wrapper, offered] : cases) {
        SCOPED_TRACE(juce::AudioProcessor::getWrapperTypeDescription(wrapper));
        auto p = makeProcessor(wrapper);
        // The rig's flag has to agree with the wrapper, since it decides whether the settings are
        // read as the application's or as a plug-in's.
        ControllerRig rig(*p, wrapper == juce::AudioProcessor::wrapperType_Standalone);
        // A void value stands for no offer at all, as opposed to main, the choice in force where
        // the option exists.
        EXPECT_EQ(rig.call("getState")["outputs"], offered ? juce::var("main") : juce::var());
        rig.call("appAction", {juce::var("outputs:sep")});
        // In the standalone the action must change nothing, even if a page sends it without having
        // been offered the option.
        EXPECT_EQ(p->separateOutputs(), offered);
        EXPECT_EQ(rig.call("getState")["outputs"], offered ? juce::var("sep") : juce::var());
        rig.call("appAction", {juce::var("outputs:main")});
        EXPECT_FALSE(p->separateOutputs());
    }
}

TEST(PanelSettings, NormalisesTheInterfaceAndSkinForEachWrapper) {
    TemporaryFolder folder;
    const auto file = folder.file("UI.settings");
    struct Case {
        const char* stored;
        bool standalone;
        const char* iface;
        const char* skin;
    };
    // What is not an object falls back to full and trinitron. The radar interface counts only when
    // the stored object also has radar set to true, and skin names must match in case, so Section9
    // is not section9. A plug-in goes by pluginIface and ignores iface, which is why kamon alone
    // gives it full.
    const Case cases[] = {
        {"[1, 2]", true, "full", "trinitron"},
        {"not json", true, "full", "trinitron"},
        {R"({"iface": "radar"})", true, "full", "trinitron"},
        {R"({"iface": "radar", "radar": true, "skin": "section9"})", true, "radar", "section9"},
        {R"({"iface": "kamon", "skin": "Section9"})", true, "kamon", "trinitron"},
        {R"({"iface": "kamon", "pluginIface": "hanko"})", false, "hanko", "trinitron"},
        {R"({"iface": "kamon"})", false, "full", "trinitron"},
    };
    for (const auto& c : cases) {
        writeSettings(file, c.stored);
        const auto ui = halden::PanelSettings(c.standalone, file).makeUiObject();
        EXPECT_EQ(ui["iface"].toString(), c.iface) << c.stored;
        EXPECT_EQ(ui["skin"].toString(), c.skin) << c.stored;
        // The page sees a single iface, already chosen for its wrapper; the key that keeps the two
        // choices apart stays in the file.
        EXPECT_FALSE(ui.hasProperty("pluginIface")) << c.stored;
    }
}

TEST(PanelSettings, UiActionMergesForThisWrapperAndReportsStartLast) {
    auto p = makePlugin();
    ControllerRig rig(*p);
    // Written after the rig is built, as the file lies in the rig's folder. The action must merge
    // into what the file holds at that moment, or hanko and mine would be lost.
    writeSettings(rig.settingsFile, R"({"iface": "hanko", "mine": 3})");
    rig.call("appAction", {R"(ui:{"iface": "kamon", "startLast": false, "extra": [1]})"});
    // Read as the application would, which shows the stored iface and, beside it, the plug-in's
    // choice under its own key.
    const auto stored = halden::PanelSettings(true, rig.settingsFile).load();
    EXPECT_EQ(stored["iface"].toString(), "hanko"); // the application's choice is untouched
    EXPECT_EQ(stored["pluginIface"].toString(), "kamon");
    EXPECT_EQ(static_cast<int>(stored["mine"]), 3);
    EXPECT_TRUE(stored["extra"].isArray());
    // The plug-in's controller turns the stored pluginIface back into iface for its page.
    EXPECT_EQ(rig.controller.uiObject()["iface"].toString(), "kamon");
    EXPECT_FALSE(rig.controller.startLast());
    // Text that is not an object changes nothing.
    rig.call("appAction", {"ui:[1]"});
    // The array parses as JSON, so parsing alone is not enough for the merge; the earlier choice
    // must still be there.
    EXPECT_EQ(halden::PanelSettings(true, rig.settingsFile).load()["pluginIface"].toString(), "kamon");
    // The file holds the object as one line of JSON.
    const juce::PropertiesFile file(rig.settingsFile, {});
    EXPECT_FALSE(file.getValue("ui").containsChar('\n'));
}

} // namespace
} // namespace halden
