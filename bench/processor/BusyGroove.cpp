#include "BusyGroove.h"

#include "Voices.h"

#include <array>
#include <cstdint>

namespace halden::bench {

namespace {

void setPlain(KorvoProcessor& p, const juce::String& id, float plain) {
    auto* parameter = p.state().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

// Sixteenth-note steps per voice, bit s = step s: 67 notes a bar.
constexpr std::array<uint16_t, korvo::kLanes> kSteps = {
    0x1291, // bd  5
    0x5010, // sd  3
    0x0400, // lt  1
    0x2000, // mt  1
    0x8000, // ht  1
    0x0044, // lc  2
    0x0808, // mc  2
    0x2222, // hc  4
    0x4848, // rs  4
    0x1122, // cl  4
    0xFFFF, // ma 16
    0x1010, // cp  2
    0x0990, // cb  4
    0xBBBB, // ch 12
    0x4444, // oh  4
    0x0101, // cy  2
};

} // namespace

void makeBusyGroove(KorvoProcessor& p) {
    for (int v = 0; v < korvo::kLanes; ++v)
        p.setLane({v, kSteps[static_cast<size_t>(v)], 0, 16, 3, 0x1111, 0});
    p.setBpm(120.0);
    p.setSwing(0.58);
    for (const auto id : korvo::kVoiceIds) {
        const juce::String voice(id.data(), id.size());
        setPlain(p, voice + "_rev", 64.0f);
        setPlain(p, voice + "_dly", 48.0f);
    }
    setPlain(p, "rev_level", 100.0f);
    setPlain(p, "rev_decay", 90.0f);
    setPlain(p, "dly_level", 90.0f);
    setPlain(p, "dly_fdbk", 70.0f);
    setPlain(p, "comp", 100.0f);
}

} // namespace halden::bench
