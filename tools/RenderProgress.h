#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

namespace halden {

// One render's percentages on one line: rewritten in place on a terminal,
// otherwise a line at every quarter.
class ProgressLine {
  public:
    ProgressLine(juce::String heading, std::FILE* stream);
    void show(double fraction);

  private:
    const juce::String heading_;
    std::FILE* const stream_;
    const bool terminal_;
    int shown_ = -1;
};

// Several renders side by side, on a terminal only: one line rewritten in
// place with the renders done, the whole run's percentage and the time left.
// Without a terminal it shows nothing. Any thread may report.
class RunProgress {
  public:
    RunProgress(int renders, int slots, std::FILE* stream);

    // The part of the render in a slot done so far (0..1).
    void show(int slot, double fraction);
    // A render has ended, written or not; its slot starts again from 0.
    void renderEnded(int slot);
    // Prints a line of text to a stream in the progress line's place; the
    // progress line follows it again.
    void print(std::FILE* stream, const juce::String& line);
    // Ends the line for good.
    void finish();

  private:
    void draw(std::unique_lock<std::mutex>& lock);

    const int renders_;
    std::FILE* const stream_;
    const bool terminal_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::vector<double> running_;
    int ended_ = 0;
    juce::String shown_;
};

} // namespace halden
