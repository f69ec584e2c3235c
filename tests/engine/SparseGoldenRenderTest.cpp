#include "EngineTestSupport.h"
#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvo {
namespace {

// Hits far apart, so that the reverb and the delay fall asleep between them
// and wake again, with a delay time changed while asleep (its glide goes on
// in silence). The output must stay the same to the bit whatever way the
// engine skips through silence.
TEST(SparseGoldenRender, SilenceBetweenHitsIsBitExact) {
    auto engine = test::freshEngine();
    for (const char* key : {"rs_rev", "rs_dly", "cp_rev", "cp_dly"})
        test::set(*engine, key, 127);
    test::set(*engine, "dly_fdbk", 40);
    constexpr int kRate = 44100;
    const int blocks[] = {512, 1, 333, 4096, 64};
    std::vector<float> left, right;
    int rendered = 0, b = 0;
    auto renderTo = [&](double seconds) {
        const int end = static_cast<int>(seconds * kRate);
        while (rendered < end) {
            const int n = std::min(blocks[b++ % 5], end - rendered);
            std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
            engine->render(l.data(), r.data(), n);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
            rendered += n;
        }
    };
    engine->trigger(RS, 120, 1.0f);
    renderTo(9.0);
    test::set(*engine, "dly_time", 2);
    renderTo(9.5);
    engine->trigger(CP, 100, 1.0f);
    renderTo(12.0);
    engine->setParameter("dly_bpm", "90");
    renderTo(16.0);
    engine->trigger(RS, 90, 1.0f);
    renderTo(17.0);

    EXPECT_EQ(test::hashOf(left), 0x755a124bac0e5cebull);
    EXPECT_EQ(test::hashOf(right), 0xdd9dd41316cdb592ull);
}

} // namespace
} // namespace korvo
