// Stems of the loop render: a file for each voice that plays, the reverb's
// and the delay's returns and the mix, all the same length and aligned, the
// mix the loop itself to the bit, the parts adding up to it; and a set of
// stems that cannot be written whole leaves none behind.
#include "KitTestSupport.h"
#include "LoopRenderTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace halden {
namespace {

using namespace test;

// Bit n stands for lane n, so this mask is 0xA203: lanes 0, 1, 9, 13 and 15. It must name the same
// lanes that setUpBusyLoop fills, because the stems test expects sound in every stem it asks for.
constexpr uint16_t kPlaying = (1u << 0) | (1u << 1) | (1u << 9) | (1u << 13) | (1u << 15);

void setUpBusyLoop(KorvoProcessor& p) {
    setLane(p, 0, 0x1111);
    setLane(p, 1, 0x1010);
    setLane(p, 9, 0x0924);
    setLane(p, 13, 0x5555);
    setLane(p, 15, 0x0001);
    p.setSwing(0.58);
    // The sends feed the two returns. Without them the reverb and delay stems could stay silent
    // and miss the 1.0e-3 floor checked below.
    setPlain(p, "sd_rev", 100.0f);
    setPlain(p, "cl_dly", 90.0f);
    setPlain(p, "cy_rev", 80.0f);
    setPlain(p, "cy_dly", 60.0f);
    setPlain(p, "ch_pan", 20.0f);
    setPlain(p, "cl_pan", 110.0f);
    setPlain(p, "volume", 90.0f);
    // The parts can add up to the mix only while nothing nonlinear acts on their sum, so both of
    // these stay at zero.
    setPlain(p, "comp", 0.0f);
    setPlain(p, "master_dist", 0.0f);
}

TEST(LoopStems, NamesInOrder) {
    // The mix and the two returns are named even when no voice plays.
    EXPECT_EQ(halden::loopStemNames(0), juce::StringArray({"mix", "reverb", "delay"}));
    // Voice names carry the lane number plus one in two digits, so lane 9 becomes "10 Claves". The
    // mix comes first, which the stems test relies on when it takes index 0 as the mix.
    EXPECT_EQ(halden::loopStemNames(kPlaying), juce::StringArray({"mix", "01 Bass drum", "02 Snare drum", "10 Claves",
                                                                  "14 Closed hat", "16 Cymbal", "reverb", "delay"}));
}

TEST(LoopStems, TheStemsAreThePartsOfTheLoop) {
    for (const auto threads : {halden::LoopThreads::One, halden::LoopThreads::Two}) {
        for (const double rate : {44100.0, 48000.0}) {
            SCOPED_TRACE(juce::String(rate) + (threads == halden::LoopThreads::Two ? " Hz, two threads" : " Hz"));
            TemporaryFolder temp;
            auto live = makeStandalone();
            live->setRateAndBufferSizeDetails(rate, 512);
            setUpBusyLoop(*live);

            // The reference loop comes from a job of its own without stems, so the bit comparison
            // also shows that asking for stems leaves the mix unchanged.
            auto plain = halden::makeLoopRenderJob(*live, 2, halden::kLoopMaxBars, threads);
            ASSERT_TRUE(plain.has_value());
            const auto loop = halden::renderLoopAudio(*plain);
            ASSERT_TRUE(loop.has_value());

            auto job = halden::makeLoopRenderJob(*live, 2, halden::kLoopMaxBars, threads);
            ASSERT_TRUE(job.has_value());
            job->target = temp.file("loop.wav");
            job->stemFolder = temp.file("stems");
            job->stemVoices = kPlaying;
            const auto result = renderAndWait(std::move(*job));
            ASSERT_TRUE(result.message.isEmpty()) << result.message;
            // The mix, five voices and two returns make eight.
            EXPECT_EQ(result.stems.size(), 8);

            const auto names = halden::loopStemNames(kPlaying);
            std::vector<juce::AudioBuffer<float>> stems;
            for (const auto& name : names) {
                stems.push_back(wavSamples(temp.file("stems").getChildFile(name + ".wav")));
                ASSERT_EQ(stems.back().getNumChannels(), 2) << name;
                // This has to stop the test on a mismatch, since the loops below index every stem
                // by the length of the loop.
                ASSERT_EQ(stems.back().getNumSamples(), loop->getNumSamples()) << name;
                EXPECT_GT(stems.back().getMagnitude(0, stems.back().getNumSamples()), 1.0e-3f) << name;
            }
            // The mix, in the stems and in the loop file, is the loop to the bit.
            const auto file = wavSamples(temp.file("loop.wav"));
            // Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 count as
            // different here. A frame can add up to two per channel, one for the mix stem and one
            // for the loop file.
            int differing = 0;
            float worst = 0.0f;
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < loop->getNumSamples(); ++i) {
                    const auto expected = std::bit_cast<uint32_t>(loop->getSample(c, i));
                    differing += std::bit_cast<uint32_t>(stems[0].getSample(c, i)) != expected ? 1 : 0;
                    differing += std::bit_cast<uint32_t>(file.getSample(c, i)) != expected ? 1 : 0;
                    float sum = 0.0f;
                    // Starts at 1 to leave out the mix, which would otherwise be counted on top of
                    // its own parts.
                    for (size_t k = 1; k < stems.size(); ++k)
                        sum += stems[k].getSample(c, i);
                    worst = std::max(worst, std::abs(sum - loop->getSample(c, i)));
                }
            }
            EXPECT_EQ(differing, 0);
            const float peak = loop->getMagnitude(0, loop->getNumSamples());
            // Adding seven floats rounds, so the sum is held to a tolerance relative to the peak
            // rather than to the bit: at a peak of 0.5 the worst sample must be less than
            // 0.0000005 off.
            EXPECT_LT(worst, 1.0e-6f * peak) << "worst difference " << worst << " at peak " << peak;
        }
    }
}

TEST(LoopStems, AStemThatCannotBeWrittenLeavesNoneBehind) {
    TemporaryFolder temp;
    auto live = makeStandalone();
    setUpBusyLoop(*live);
    ASSERT_TRUE(temp.file("stems").createDirectory());
    // A folder where the reverb's file would go: every stem before it is written first.
    ASSERT_TRUE(temp.file("stems").getChildFile("reverb.wav").createDirectory());

    auto job = halden::makeLoopRenderJob(*live, 1);
    ASSERT_TRUE(job.has_value());
    job->target = temp.file("loop.wav");
    job->stemFolder = temp.file("stems");
    job->stemVoices = kPlaying;
    const auto result = renderAndWait(std::move(*job));
    EXPECT_EQ(result.message, halden::kCantWriteFile);
    // The failure names the exact stem that was blocked, not the folder or the loop file.
    EXPECT_EQ(result.failedFile, temp.file("stems").getChildFile("reverb.wav"));
    EXPECT_TRUE(result.stems.isEmpty());
    // The loop file must be gone too: a failed stem fails the whole export, not only the set of
    // stems.
    EXPECT_EQ(temp.names(), juce::StringArray("stems"));
    // The one entry left is the blocking folder itself.
    EXPECT_EQ(temp.file("stems").findChildFiles(juce::File::findFilesAndDirectories, false).size(), 1);

    // A stem folder that cannot be made.
    ASSERT_TRUE(temp.file("blocker").replaceWithText("a file"));
    auto blocked = halden::makeLoopRenderJob(*live, 1);
    ASSERT_TRUE(blocked.has_value());
    // The parent is a plain file, so the folder cannot be created. With no target set, the stem
    // folder is the only thing that can fail to be written, and it is reported itself as the
    // failed file.
    blocked->stemFolder = temp.file("blocker").getChildFile("stems");
    const auto refused = renderAndWait(std::move(*blocked));
    EXPECT_EQ(refused.message, halden::kCantWriteFile);
    EXPECT_EQ(refused.failedFile, temp.file("blocker").getChildFile("stems"));
}

} // namespace
} // namespace halden
