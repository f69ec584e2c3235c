#include "EngineTestSupport.h"
#include "GoldenPerformance.h"
#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvo {
namespace {

// The two sides sample by sample, interleaved.
uint64_t stereoHashOf(const std::vector<float>& left, const std::vector<float>& right) {
    test::SampleHash hash;
    for (size_t i = 0; i < left.size(); ++i) {
        hash.add(left[i]);
        hash.add(right[i]);
    }
    return hash.value;
}

TEST(GoldenRender, BusyPerformanceIsBitExact) {
    const test::golden::Render r = test::golden::renderPerformance();
    const uint64_t stereo = stereoHashOf(r.left, r.right);
    const uint64_t ownA = test::hashOf(r.ownA);
    const uint64_t ownB = test::hashOf(r.ownB);
    EXPECT_EQ(stereo, 0xe6289a7a53ab2483ull) << std::hex << "stereo 0x" << stereo;
    EXPECT_EQ(ownA, 0x1d7e1d02d260c871ull) << std::hex << "own output A 0x" << ownA;
    EXPECT_EQ(ownB, 0xa87e81e72e779456ull) << std::hex << "own output B 0x" << ownB;
}

// The hashes only guard what the performance makes audible: every stretch of
// the mix and both own outputs must carry sound, and the two sides must differ.
TEST(GoldenRender, PerformanceSoundsThroughout) {
    const test::golden::Render r = test::golden::renderPerformance();
    const size_t stretch = test::golden::kRate / 5;
    for (size_t from = 0; from + stretch <= r.left.size(); from += stretch) {
        EXPECT_GT(test::peak(r.left, from, from + stretch), 0.01f) << "left from sample " << from;
        EXPECT_GT(test::peak(r.right, from, from + stretch), 0.01f) << "right from sample " << from;
    }
    EXPECT_GT(test::peak(r.ownA, 0, r.ownA.size()), 0.01f);
    EXPECT_GT(test::peak(r.ownB, 0, r.ownB.size()), 0.01f);
    EXPECT_NE(r.left, r.right);
}

} // namespace
} // namespace korvo
