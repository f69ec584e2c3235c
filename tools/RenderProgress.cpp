/*
 * Shows how far rendering has come, either for one render as a percentage or for several as one
 * combined line. RunProgress keeps a fraction per slot and a count of ended renders behind a
 * mutex, and each change redraws the line from both. Whether the stream is a terminal is decided
 * once, at construction.
 */
#include "RenderProgress.h"

#include <numeric>
#include <unistd.h>

namespace halden {

ProgressLine::ProgressLine(juce::String heading, std::FILE* stream)
    : heading_(std::move(heading)), stream_(stream), terminal_(::isatty(::fileno(stream)) != 0) {}

void ProgressLine::show(double fraction) {
    // The fraction is cut, not rounded, so 0.999 still shows 99% and 100% appears only at the end.
    const int percent = juce::jlimit(0, 100, static_cast<int>(fraction * 100.0));
    if (percent == shown_ || (!terminal_ && percent % 25 != 0))
        return;
    shown_ = percent;
    std::fprintf(stream_, terminal_ ? "\r%s: %3d%%" : "%s: %d%%\n", heading_.toRawUTF8(), percent);
    if (terminal_ && percent == 100)
        std::fprintf(stream_, "\n");
    std::fflush(stream_);
}

RunProgress::RunProgress(int renders, int slots, std::FILE* stream)
    : renders_(renders), stream_(stream), terminal_(::isatty(::fileno(stream)) != 0),
      running_(static_cast<size_t>(slots), 0.0) {}

void RunProgress::show(int slot, double fraction) {
    std::unique_lock lock(mutex_);
    running_[static_cast<size_t>(slot)] = juce::jlimit(0.0, 1.0, fraction);
    draw(lock);
}

void RunProgress::renderEnded(int slot) {
    std::unique_lock lock(mutex_);
    // Clearing the slot and counting the render happen under one lock; otherwise a finished render
    // could be counted twice in a redraw.
    running_[static_cast<size_t>(slot)] = 0.0;
    ++ended_;
    draw(lock);
}

void RunProgress::print(std::FILE* stream, const juce::String& line) {
    std::unique_lock lock(mutex_);
    // Clearing shown_ makes draw write the line again even if its text is unchanged. The erase is
    // flushed first because the text may go to another stream on the same terminal.
    if (terminal_ && shown_.isNotEmpty()) {
        std::fprintf(stream_, "\r\x1b[K");
        std::fflush(stream_);
        shown_.clear();
    }
    std::fprintf(stream, "%s\n", line.toRawUTF8());
    std::fflush(stream);
    draw(lock);
}

void RunProgress::finish() {
    std::unique_lock lock(mutex_);
    if (terminal_ && shown_.isNotEmpty())
        std::fprintf(stream_, "\n");
    std::fflush(stream_);
}

void RunProgress::draw(std::unique_lock<std::mutex>&) {
    if (!terminal_)
        return;
    // With 8 renders, 2 ended and two half done, this is 3 / 8 = 0.375, shown as 37%. After 60 s
    // the time left is 60 * 0.625 / 0.375 = 100 s, shown as 1:40.
    const double done = (ended_ + std::accumulate(running_.begin(), running_.end(), 0.0)) / renders_;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    juce::String left;
    // Too early an estimate would jump about, and at 0 it would divide by zero.
    if (done > 0.02 && ended_ < renders_) {
        const auto seconds = static_cast<int>(elapsed * (1.0 - done) / done + 0.5);
        left = ", about " + juce::String(seconds / 60) + ":" + juce::String(seconds % 60).paddedLeft('0', 2) + " left";
    }
    const auto line = "Rendering " + juce::String(renders_) + " loops: " + juce::String(ended_) + " done, " +
                      juce::String(static_cast<int>(done * 100.0)) + "%" + left;
    if (line == shown_)
        return;
    shown_ = line;
    std::fprintf(stream_, "\r\x1b[K%s", line.toRawUTF8());
    std::fflush(stream_);
}

} // namespace halden
