#include "EngineTestSupport.h"
#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korvo {
namespace {

// Two engines sharing the voices through a relay, the helper on a thread of
// its own, give exactly the output of one engine rendering everything: the
// stereo mix and the voices on their own outputs, for any share of the
// voices, through drive, chokes, mute fades, retriggers and calls of every
// length (longer than a span, single samples).

constexpr int kRelayLength = 44100 * 3;
constexpr std::array<int, 7> kCalls = {512, 1, 300, 64, 1000, 17, 256};
constexpr int kOwnVoice = LC;

struct Output {
    std::vector<float> left, right, own;
};

// The same calls for every engine: settings, then hits, mutes and changes at
// fixed samples, rendered in calls of the lengths above.
void perform(DrumEngine& engine, Output& out, const std::vector<int>& calls) {
    for (int v = 0; v < kNumVoices; ++v) {
        const std::string prefix(kVoiceIds[static_cast<size_t>(v)]);
        test::set(engine, prefix + "_rev", 20 + 6 * v);
        test::set(engine, prefix + "_dly", 90 - 5 * v);
        test::set(engine, prefix + "_pan", (v * 41) % 128);
        test::set(engine, prefix + "_decay", 70 + 3 * v);
        if (v % 3 == 1) {
            test::set(engine, prefix + "_drive", 30 + 5 * v);
            test::set(engine, prefix + "_dist_type", v % 7);
        }
    }
    test::set(engine, "comp", 90);
    test::set(engine, "hh_choke", 2);
    test::set(engine, "dly_pp", 1);

    out.left.assign(kRelayLength, 0.0f);
    out.right.assign(kRelayLength, 0.0f);
    out.own.assign(kRelayLength, 0.0f);
    std::array<float*, kNumVoices> outputs{};
    int pos = 0;
    size_t call = 0;
    while (pos < kRelayLength) {
        // Every 0.1 s a few voices are hit; now and then a mute or a change.
        const int tick = pos / 4410;
        if (pos % 4410 == 0) {
            for (int k = 0; k < 5; ++k)
                engine.trigger(static_cast<unsigned>((tick * 7 + k * 3) % kNumVoices), 127 - 11 * k,
                               k == 0 ? 1.3f : 1.0f);
            if (tick % 6 == 3)
                engine.setMuteMask(static_cast<uint16_t>(0x0421u << (tick % 4)));
            if (tick % 6 == 5)
                engine.setMuteMask(0);
            if (tick == 14)
                test::set(engine, "master_dist", 2);
            if (tick == 14)
                test::set(engine, "master_drive", 60);
            if (tick == 20)
                test::set(engine, "dly_pp", 0);
        }
        const int toTick = 4410 - pos % 4410;
        const int n = std::min({calls[call++ % calls.size()], toTick, kRelayLength - pos});
        const auto at = static_cast<size_t>(pos);
        outputs[kOwnVoice] = out.own.data() + at;
        engine.renderMulti(out.left.data() + at, out.right.data() + at, outputs.data(), n);
        pos += n;
    }
}

Output renderAlone() {
    auto engine = test::freshEngine();
    Output out;
    perform(*engine, out, {kCalls.begin(), kCalls.end()});
    return out;
}

// The main engine here, the helper on another thread, both given the same calls
// unless the helper is given others.
Output renderShared(uint16_t helperVoices, const std::vector<int>& helperCalls, bool* broken = nullptr) {
    auto relay = std::make_shared<VoiceRelay>(helperVoices);
    auto main = test::freshEngine();
    auto helper = test::freshEngine();
    main->shareVoices(relay, false);
    helper->shareVoices(relay, true);
    std::thread helperThread([&] {
        Output ignored;
        perform(*helper, ignored, helperCalls);
    });
    Output out;
    perform(*main, out, {kCalls.begin(), kCalls.end()});
    relay->close();
    helperThread.join();
    if (broken != nullptr)
        *broken = relay->broken();
    return out;
}

TEST(VoiceRelay, SharedVoicesGiveTheOutputOfOneEngine) {
    const Output alone = renderAlone();
    ASSERT_GT(test::peak(alone.left), 0.05f);
    ASSERT_GT(test::peak(alone.own), 0.01f);
    ASSERT_NE(alone.left, alone.right);

    struct Share {
        uint16_t voices;
        const char* what;
    };
    for (const auto& share :
         {Share{0xF0FC, "toms, congas and the metallic voices"},
          Share{0xF4FC, "the voices of the loop render's helper"}, Share{0x0001, "the bass drum"},
          Share{0x1000, "the cowbell, taking the other metallic voices along"},
          Share{0x0B03, "the voices the loop render keeps"}, Share{0x0020, "the voice on its own output"},
          Share{0xFFFF, "every voice"}, Share{0x0000, "no voice"}}) {
        SCOPED_TRACE(share.what);
        const Output shared = renderShared(share.voices, {kCalls.begin(), kCalls.end()});
        EXPECT_EQ(test::hashOf(shared.left), test::hashOf(alone.left));
        EXPECT_EQ(test::hashOf(shared.right), test::hashOf(alone.right));
        EXPECT_EQ(test::hashOf(shared.own), test::hashOf(alone.own));
    }
}

// A helper given other calls than the main engine is found out, not heard.
TEST(VoiceRelay, CallsThatDoNotLineUpBreakTheRelay) {
    bool broken = false;
    renderShared(0xF0FC, {kCalls.begin(), kCalls.end()}, &broken);
    EXPECT_FALSE(broken);
    renderShared(0xF0FC, {100, 200}, &broken);
    EXPECT_TRUE(broken);
}

TEST(VoiceRelay, MetallicVoicesStayTogether) {
    struct Case {
        uint16_t asked, kept;
    };
    for (const auto& c : {Case{0x0001, 0x0001}, Case{0x2000, 0xF000}, Case{0x00FC | 0x8000, 0xF0FC}, Case{0, 0}})
        EXPECT_EQ(VoiceRelay(c.asked).voices(), c.kept) << std::hex << c.asked;
}

} // namespace
} // namespace korvo
