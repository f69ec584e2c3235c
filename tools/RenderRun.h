#pragma once

#include "LoopRender.h"
#include "RenderOptions.h"
#include "RenderPlan.h"
#include "RenderProgress.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace halden {

// How a run ended.
struct RunOutcome {
    int failed = 0;
    bool cancelled = false;
};

// Renders the plan's renders from a saved sound, up to `jobs` side by side,
// each on a thread of its own, and prints what each wrote or why it failed
// as it ends. A failed render leaves no file of its own and the others
// still run. Message thread: runs the message loop until every render has
// ended, or until the cancel flag is set and the running ones have stopped.
class RenderRun {
  public:
    RenderRun(const RenderOptions& options, const RenderPlan& plan, juce::MemoryBlock sound, int jobs,
              std::shared_ptr<std::atomic<int>> cancel);
    ~RenderRun();

    RunOutcome run();

  private:
    struct Slot;
    bool startNext(int slot);
    void ended(int slot, LoopRenderResult result);
    void report(const PlannedRender& render, const LoopRenderResult& result);

    const RenderOptions& options_;
    const RenderPlan& plan_;
    const juce::MemoryBlock sound_;
    const std::shared_ptr<std::atomic<int>> cancel_;
    const bool single_;
    std::FILE* const messages_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::unique_ptr<RunProgress> progress_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    size_t next_ = 0;
    int running_ = 0;
    RunOutcome outcome_;
};

} // namespace halden
