// The loop render's passes measured on a scripted processor whose output is
// known frame by frame: where frames land in the loop, when the sequencer
// stops, when the tail ends, cancellation, the length limits, and on which
// thread the result and the clone end up.
#include "LoopRenderTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

namespace halden {
namespace {

using halden::test::pumpMessagesFor;
using halden::test::pumpMessagesUntil;

constexpr double kRate = 8000.0;
// One bar at 120 BPM and 8,000 Hz.
constexpr int kBarFrames = 16000;

// What the scripted processor saw, read after the render has ended.
struct ScriptLog {
    std::vector<int> blockSizes;
    int64_t framesAtStop = -1;
    int prepared = 0;
    int released = 0;
    int destroyed = 0;
    bool destroyedOnMessageThread = false;
};

class ScriptedProcessor : public juce::AudioProcessor {
  public:
    using Signal = std::function<float(int64_t frame)>;

    ScriptedProcessor(Signal signal, int latency, std::shared_ptr<ScriptLog> log)
        : juce::AudioProcessor(BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true)),
          signal_(std::move(signal)), latency_(latency), log_(std::move(log)) {}

    ~ScriptedProcessor() override {
        ++log_->destroyed;
        log_->destroyedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    }

    // Called after each block with the number of blocks so far.
    std::function<void(int)> afterBlock;

    void stopSequencer() { log_->framesAtStop = frame_; }

    const juce::String getName() const override { return "Scripted"; }
    void prepareToPlay(double, int) override {
        setLatencySamples(latency_);
        frame_ = 0;
        ++log_->prepared;
    }
    void releaseResources() override { ++log_->released; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
        for (int i = 0; i < buffer.getNumSamples(); ++i) {
            const float value = signal_(frame_ + i);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample(c, i, c == 0 ? value : -value);
        }
        frame_ += buffer.getNumSamples();
        log_->blockSizes.push_back(buffer.getNumSamples());
        if (afterBlock)
            afterBlock(static_cast<int>(log_->blockSizes.size()));
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

  private:
    Signal signal_;
    int latency_;
    std::shared_ptr<ScriptLog> log_;
    int64_t frame_ = 0;
};

struct ScriptedJob {
    halden::LoopRenderJob job;
    ScriptedProcessor* processor = nullptr;
    std::shared_ptr<ScriptLog> log = std::make_shared<ScriptLog>();
};

ScriptedJob makeScriptedJob(ScriptedProcessor::Signal signal, int latency = 0, int bars = 1, double tempo = 120.0) {
    ScriptedJob scripted;
    auto processor = std::make_unique<ScriptedProcessor>(std::move(signal), latency, scripted.log);
    scripted.processor = processor.get();
    scripted.job.clone = std::move(processor);
    scripted.job.stopSequencer = [](juce::AudioProcessor& p) { dynamic_cast<ScriptedProcessor&>(p).stopSequencer(); };
    scripted.job.sampleRate = kRate;
    scripted.job.tempo = tempo;
    scripted.job.bars = bars;
    scripted.job.cancel = std::make_shared<std::atomic<int>>(0);
    return scripted;
}

int64_t sum(const std::vector<int>& sizes) { return std::accumulate(sizes.begin(), sizes.end(), int64_t{0}); }

// Frames at which the processor's output is placed: the latency is dropped,
// the frames past the loop end land on its start, and the sequencer stops
// after exactly one loop of its own time, before the latency frames.
TEST(LoopRenderPasses, FramesLandAtTheirPositionModuloTheLoop) {
    struct Case {
        int latency;
        int64_t tailFrame; // frame after the loop's end, counted from the loop start
    };
    for (const auto c : {Case{0, 5}, Case{3, 5}, Case{3, 3000}, Case{700, 600}}) {
        SCOPED_TRACE("latency " + std::to_string(c.latency) + ", tail frame " + std::to_string(c.tailFrame));
        const int64_t latency = c.latency;
        auto scripted = makeScriptedJob(
            [&](int64_t frame) {
                if (frame == latency)
                    return 1.0f; // the loop's first frame
                if (frame == latency + kBarFrames - 1)
                    return 0.5f; // its last
                if (frame == latency + kBarFrames + c.tailFrame)
                    return 0.25f; // a tail frame, folded onto the start
                return 0.0f;
            },
            c.latency);

        const auto loop = halden::renderLoopAudio(scripted.job);

        ASSERT_TRUE(loop.has_value());
        ASSERT_EQ(loop->getNumSamples(), kBarFrames);
        ASSERT_EQ(loop->getNumChannels(), 2);
        const auto folded = static_cast<int>(c.tailFrame % kBarFrames);
        for (int i = 0; i < kBarFrames; ++i) {
            const float expected =
                (i == 0 ? 1.0f : 0.0f) + (i == kBarFrames - 1 ? 0.5f : 0.0f) + (i == folded ? 0.25f : 0.0f);
            ASSERT_EQ(loop->getSample(0, i), expected) << "frame " << i;
            ASSERT_EQ(loop->getSample(1, i), -expected) << "frame " << i;
        }
        EXPECT_EQ(scripted.log->framesAtStop, kBarFrames);
        EXPECT_EQ(scripted.log->prepared, 1);
        EXPECT_EQ(scripted.log->released, 1);
        for (const int size : scripted.log->blockSizes)
            EXPECT_LE(size, halden::kLoopBlockSize);
    }
}

// The tail ends once half a second of blocks peaking below 0.000001 has
// passed after the last louder block; a tail that never falls silent ends
// after thirty seconds.
TEST(LoopRenderPasses, TailEndsAfterHalfASecondOfSilenceOrThirtySeconds) {
    constexpr int kBlock = halden::kLoopBlockSize;
    // Half a second at 8,000 Hz is 4,000 frames: eight quiet blocks.
    constexpr int64_t kQuietBlocks = 8;
    constexpr int64_t kThirtySecondBlocks = (30 * 8000 + kBlock - 1) / kBlock;
    struct Case {
        const char* name;
        float level;          // of the tail until it stops sounding
        int64_t soundingTail; // frames of tail at that level, -1 for ever
        int64_t tailBlocks;
    };
    const Case cases[] = {
        {"silent tail", 0.5f, 0, kQuietBlocks},
        {"one sounding frame", 0.5f, 1, 1 + kQuietBlocks},
        {"1000 sounding frames", 0.5f, 1000, 2 + kQuietBlocks},
        {"below the threshold", 0.0000009f, -1, kQuietBlocks},
        {"just above the threshold", 0.0000011f, -1, kThirtySecondBlocks},
        {"never quiet", 0.5f, -1, kThirtySecondBlocks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scripted = makeScriptedJob([&](int64_t frame) {
            if (frame < kBarFrames)
                return 0.5f;
            const int64_t tail = frame - kBarFrames;
            return c.soundingTail < 0 || tail < c.soundingTail ? c.level : 0.0f;
        });

        ASSERT_TRUE(halden::renderLoopAudio(scripted.job).has_value());

        const auto& sizes = scripted.log->blockSizes;
        EXPECT_EQ(sum(sizes), kBarFrames + c.tailBlocks * kBlock);
        EXPECT_EQ(scripted.log->framesAtStop, kBarFrames);
    }
}

// A set cancel flag ends the render after the block in progress, in either
// pass: no audio, no further block, the clone's resources released.
TEST(LoopRenderPasses, CancelStopsAfterTheCurrentBlock) {
    // 16,000 frames are 32 blocks, the last one partial.
    for (const int cancelAfter : {1, 2, 31, 32, 33, 40}) {
        SCOPED_TRACE("cancelled during block " + std::to_string(cancelAfter));
        auto scripted = makeScriptedJob([](int64_t) { return 0.5f; });
        auto cancel = scripted.job.cancel;
        scripted.processor->afterBlock = [cancel, cancelAfter](int blocks) {
            if (blocks == cancelAfter)
                cancel->store(1);
        };

        EXPECT_FALSE(halden::renderLoopAudio(scripted.job).has_value());
        EXPECT_EQ(static_cast<int>(scripted.log->blockSizes.size()), cancelAfter);
        EXPECT_EQ(scripted.log->released, 1);
        EXPECT_TRUE(halden::renderLoop(scripted.job).isEmpty());
    }
}

// Loops shorter than one frame or longer than ten minutes give no audio and
// never start the clone; ten minutes exactly are rendered.
TEST(LoopRenderPasses, LengthLimits) {
    struct Case {
        const char* name;
        int bars;
        double tempo;
        int64_t frames; // 0: refused
    };
    const Case cases[] = {
        {"no bars", 0, 120.0, 0},
        {"tempo zero", 1, 0.0, 0},
        {"tempo not a number", 1, std::numeric_limits<double>::quiet_NaN(), 0},
        {"ten minutes exactly", 75, 30.0, 600 * 8000},
        {"just over ten minutes", 75, 29.999, 0},
        {"an hour", 360, 30.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scripted = makeScriptedJob([](int64_t) { return 0.0f; }, 0, c.bars, c.tempo);

        const auto loop = halden::renderLoopAudio(scripted.job);

        if (c.frames == 0) {
            EXPECT_FALSE(loop.has_value());
            EXPECT_EQ(scripted.log->prepared, 0);
            EXPECT_TRUE(scripted.log->blockSizes.empty());
        } else {
            ASSERT_TRUE(loop.has_value());
            EXPECT_EQ(loop->getNumSamples(), c.frames);
        }
    }
}

// The result arrives on the message thread, and the clone is released there
// whether or not the owner is still alive to take the result.
TEST(LoopRenderThread, DeliversAndReleasesTheCloneOnTheMessageThread) {
    for (const bool ownerAlive : {true, false}) {
        SCOPED_TRACE(ownerAlive ? "owner alive" : "owner gone");
        auto scripted = makeScriptedJob([](int64_t frame) { return frame == 0 ? 1.0f : 0.0f; });
        auto log = scripted.log;
        auto alive = std::make_shared<std::atomic<bool>>(true);
        int deliveries = 0;
        bool deliveredOnMessageThread = false;
        halden::LoopRenderResult delivered;

        halden::LoopRenderer renderer;
        renderer.start(std::move(scripted.job), alive, [&](halden::LoopRenderResult result) {
            ++deliveries;
            deliveredOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            delivered = std::move(result);
        });
        if (!ownerAlive)
            alive->store(false);
        renderer.waitForEnd();
        EXPECT_EQ(log->destroyed, 0); // still waiting in the message queue

        ASSERT_TRUE(pumpMessagesUntil([&] { return log->destroyed == 1; }));
        pumpMessagesFor(50);
        EXPECT_TRUE(log->destroyedOnMessageThread);
        if (ownerAlive) {
            EXPECT_EQ(deliveries, 1);
            EXPECT_TRUE(deliveredOnMessageThread);
            EXPECT_TRUE(delivered.message.isEmpty());
            EXPECT_EQ(delivered.frames, kBarFrames);
            EXPECT_GT(delivered.wav.getSize(), static_cast<size_t>(kBarFrames * 8));
        } else {
            EXPECT_EQ(deliveries, 0);
        }
    }
}

// A new render waits for the one before it; each delivers once.
TEST(LoopRenderThread, RendersOneAtATime) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    std::vector<int64_t> frames;
    halden::LoopRenderer renderer;
    for (const int bars : {1, 2, 3}) {
        auto scripted = makeScriptedJob([](int64_t) { return 0.0f; }, 0, bars);
        renderer.start(std::move(scripted.job), alive,
                       [&frames](halden::LoopRenderResult result) { frames.push_back(result.frames); });
    }
    ASSERT_TRUE(pumpMessagesUntil([&] { return frames.size() == 3; }));
    EXPECT_EQ(frames, (std::vector<int64_t>{kBarFrames, 2 * kBarFrames, 3 * kBarFrames}));
    EXPECT_FALSE(renderer.isRendering());
}

} // namespace
} // namespace halden
