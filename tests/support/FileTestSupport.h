#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

// The framework's own step of its message loop (Linux); modal loops are off
// in this build, so tests pump the queue with it.
namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace halden::test {

// Runs posted messages on this (the message) thread until done() holds or
// the time is up; returns done().
inline bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!done() && juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    return done();
}

// Runs posted messages for a while, for checking that nothing arrives.
inline void pumpMessagesFor(int milliseconds) {
    pumpMessagesUntil([] { return false; }, milliseconds);
}

// A fresh folder for one test, removed with it.
class TemporaryFolder {
  public:
    TemporaryFolder()
        : folder_(juce::File::getSpecialLocation(juce::File::tempDirectory)
                      .getChildFile("korvo-test-" + juce::String::toHexString(juce::Random().nextInt64()))) {
        folder_.createDirectory();
    }
    ~TemporaryFolder() { folder_.deleteRecursively(); }

    const juce::File& folder() const { return folder_; }
    juce::File file(const juce::String& name) const { return folder_.getChildFile(name); }
    // Every entry, hidden ones included, sorted.
    juce::StringArray names() const {
        juce::StringArray result;
        for (const auto& entry : folder_.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
            result.add(entry.getFileName());
        result.sort(false);
        return result;
    }

  private:
    juce::File folder_;
};

// What a command printed (standard output, and errors unless left out), with its exit code.
struct CommandRun {
    juce::String output;
    int exitCode = -1;
};

inline CommandRun runCommand(const juce::StringArray& command, bool withErrors = true, int timeoutMs = 60000) {
    CommandRun run;
    juce::ChildProcess process;
    const int streams = juce::ChildProcess::wantStdOut | (withErrors ? juce::ChildProcess::wantStdErr : 0);
    if (!process.start(command, streams))
        return run;
    run.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish(timeoutMs))
        run.exitCode = static_cast<int>(process.getExitCode());
    return run;
}

// What soxi reads from a WAV file's header.
struct SoxInfo {
    juce::String channels, rate, samples, bits, encoding;
};

inline SoxInfo soxInfo(const juce::File& file) {
    auto field = [&file](const char* option) {
        return runCommand({"soxi", option, file.getFullPathName()}, false).output.trim();
    };
    return {field("-c"), field("-r"), field("-s"), field("-b"), field("-e")};
}

// The samples of a WAV file as sox decodes them, interleaved, without dither.
// sox carries samples as 32-bit integers inside, so floats come back within
// about 1e-8 of what the file holds, and clipped to -1..1.
inline std::vector<float> soxSamples(const juce::File& file) {
    const auto raw = file.getSiblingFile(file.getFileNameWithoutExtension() + ".f32");
    const auto run = runCommand({"sox", "-D", file.getFullPathName(), "-t", "f32", raw.getFullPathName()});
    std::vector<float> samples;
    juce::MemoryBlock bytes;
    if (run.exitCode == 0 && raw.loadFileAsData(bytes)) {
        samples.resize(bytes.getSize() / sizeof(float));
        std::memcpy(samples.data(), bytes.getData(), samples.size() * sizeof(float));
    }
    raw.deleteFile();
    return samples;
}

// A WAV file's samples as the framework reads them, exactly; empty when it cannot.
inline juce::AudioBuffer<float> wavSamples(const juce::File& file) {
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(file.createInputStream().release(), true));
    juce::AudioBuffer<float> samples;
    if (reader == nullptr)
        return samples;
    samples.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    if (!reader->read(&samples, 0, samples.getNumSamples(), 0, true, true))
        samples.setSize(0, 0);
    return samples;
}

// Frames of the sox samples (interleaved stereo) further than the tolerance
// from the buffer's, taken as sox clips them.
inline int framesApart(const std::vector<float>& interleaved, const juce::AudioBuffer<float>& buffer,
                       float tolerance = 1.0e-6f) {
    if (interleaved.size() != static_cast<size_t>(buffer.getNumSamples()) * 2u)
        return -1;
    int apart = 0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            if (std::abs(interleaved[static_cast<size_t>(i * 2 + c)] -
                         juce::jlimit(-1.0f, 1.0f, buffer.getSample(c, i))) > tolerance) {
                ++apart;
                break;
            }
    return apart;
}

} // namespace halden::test
