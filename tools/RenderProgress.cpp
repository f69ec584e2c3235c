#include "RenderProgress.h"

#include <numeric>
#include <unistd.h>

namespace halden {

ProgressLine::ProgressLine(juce::String heading, std::FILE* stream)
    : heading_(std::move(heading)), stream_(stream), terminal_(::isatty(::fileno(stream)) != 0) {}

void ProgressLine::show(double fraction) {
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
    running_[static_cast<size_t>(slot)] = 0.0;
    ++ended_;
    shownPermille_ = -1;
    draw(lock);
}

void RunProgress::clear() {
    std::unique_lock lock(mutex_);
    if (terminal_) {
        std::fprintf(stream_, "\r\x1b[K");
        std::fflush(stream_);
        shownPermille_ = -1;
    }
}

void RunProgress::finish() {
    std::unique_lock lock(mutex_);
    if (terminal_ && ended_ > 0)
        std::fprintf(stream_, "\n");
    std::fflush(stream_);
}

void RunProgress::draw(std::unique_lock<std::mutex>&) {
    if (!terminal_)
        return;
    const double done = (ended_ + std::accumulate(running_.begin(), running_.end(), 0.0)) / renders_;
    const int permille = static_cast<int>(done * 1000.0);
    if (permille == shownPermille_)
        return;
    shownPermille_ = permille;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    juce::String left;
    if (done > 0.02 && ended_ < renders_) {
        const auto seconds = static_cast<int>(elapsed * (1.0 - done) / done + 0.5);
        left = ", about " + juce::String(seconds / 60) + ":" + juce::String(seconds % 60).paddedLeft('0', 2) + " left";
    }
    std::fprintf(stream_, "\r\x1b[KRendering %d loops: %d done, %d%%%s", renders_, ended_, permille / 10,
                 left.toRawUTF8());
    std::fflush(stream_);
}

} // namespace halden
