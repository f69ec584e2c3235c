#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// The process's standard output as a stream that cannot seek: a terminal,
// a pipe or a file the shell opened. Every write goes out whole or fails
// (an interrupted write is continued, a closed pipe is a failure), and a
// failure is remembered.
class StandardOutputStream final : public juce::OutputStream {
  public:
    void flush() override {}
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return written_; }
    bool write(const void* data, size_t bytes) override;

    bool failed() const { return failed_; }

  private:
    juce::int64 written_ = 0;
    bool failed_ = false;
};

} // namespace halden
