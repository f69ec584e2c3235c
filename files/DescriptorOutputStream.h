#pragma once

#include <juce_core/juce_core.h>

namespace halden {

// An open file descriptor as a stream that cannot seek: standard output (a
// terminal, a pipe or a file the shell opened), a device or a named pipe.
// Every write goes out whole or fails (an interrupted write is continued, a
// closed pipe is a failure), and a failure is remembered. The descriptor is
// not closed here.
class DescriptorOutputStream final : public juce::OutputStream {
  public:
    explicit DescriptorOutputStream(int descriptor) : descriptor_(descriptor) {}

    void flush() override {}
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return written_; }
    bool write(const void* data, size_t bytes) override;

    bool failed() const { return failed_; }

  private:
    int descriptor_;
    juce::int64 written_ = 0;
    bool failed_ = false;
};

} // namespace halden
