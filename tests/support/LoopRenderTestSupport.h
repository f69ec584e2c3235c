#pragma once

#include "FileTestSupport.h"
#include "KorvoProcessor.h"
#include "LoopRender.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace halden::test {

// Lane edits as the panel sends them: voice, the mask's two halves, length, rate.
inline void setLane(KorvoProcessor& p, int voice, uint64_t steps, int length = 16, int rate = 3) {
    p.setLane(
        {voice, static_cast<juce::int64>(steps & 0xFFFFFFFFu), static_cast<juce::int64>(steps >> 32), length, rate});
}

// Peak of both channels over [start, start + count).
inline float peakBetween(const juce::AudioBuffer<float>& buffer, int start, int count) {
    return buffer.getMagnitude(start, count);
}

// The first frame whose magnitude on either channel exceeds the threshold, or -1.
inline int firstFrameAbove(const juce::AudioBuffer<float>& buffer, float threshold) {
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            if (std::abs(buffer.getSample(c, i)) > threshold)
                return i;
    return -1;
}

// Renders on the render thread and waits for the delivery.
inline LoopRenderResult renderAndWait(LoopRenderJob job) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    std::optional<LoopRenderResult> delivered;
    LoopRenderer renderer;
    renderer.start(std::move(job), alive, [&delivered](LoopRenderResult result) { delivered = std::move(result); });
    EXPECT_TRUE(pumpMessagesUntil([&] { return delivered.has_value(); }));
    return delivered.value_or(LoopRenderResult{});
}

} // namespace halden::test
