/*
 * Writes a WAV stream in one forward pass: it checks the input, works out the sizes in 64 bits,
 * builds the header in memory, then interleaves and writes the samples in blocks. Nothing is
 * written until the input checks have passed, but a stream that fails later may already hold part
 * of the file.
 */
#include "FloatWav.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace halden {

namespace {

constexpr uint16_t kFormatFloat = 3;
constexpr uint32_t kFormatChunkBytes = 18;
constexpr uint32_t kFactChunkBytes = 4;
constexpr uint32_t kBytesPerSample = 4;
// Everything before the data: "RIFF" size "WAVE", the format chunk, the fact
// chunk and the data chunk's header.
constexpr uint32_t kHeaderBytes = 12 + 8 + kFormatChunkBytes + 8 + kFactChunkBytes + 8;
// Frames interleaved and written at a time.
constexpr int kChunkFrames = 16384;

static_assert(std::endian::native == std::endian::little, "samples are written in the machine's byte order");

// Collects the header's fields in file order in a fixed buffer of kHeaderBytes. append copies
// without a bounds check, so the fields added must not total more than that.
class HeaderBytes {
  public:
    void text(const char (&fourCc)[5]) { append(fourCc, 4); }
    void u16(uint16_t value) { append(&value, sizeof value); }
    void u32(uint32_t value) { append(&value, sizeof value); }
    bool writeTo(juce::OutputStream& out) const { return out.write(bytes_.data(), used_); }
    size_t size() const { return used_; }

  private:
    void append(const void* data, size_t count) {
        std::memcpy(bytes_.data() + used_, data, count);
        used_ += count;
    }
    std::array<char, kHeaderBytes> bytes_{};
    size_t used_ = 0;
};

} // namespace

bool writeFloatWav(const juce::AudioBuffer<float>& audio, double sampleRate, juce::OutputStream& out) {
    const int channels = audio.getNumChannels();
    const int frames = audio.getNumSamples();
    // With at most 64 channels blockAlign is at most 256, which fits its 16-bit field. The
    // isfinite test is needed for NaN, which would pass both range comparisons.
    if (channels < 1 || channels > 64 || frames < 1 || !std::isfinite(sampleRate) || sampleRate < 1.0 ||
        sampleRate > 4.0e9)
        return false;
    const auto blockAlign = static_cast<uint64_t>(channels) * kBytesPerSample;
    const auto dataBytes = static_cast<uint64_t>(frames) * blockAlign;
    // The RIFF size leaves out its own first 8 bytes: one mono frame gives 58 - 8 + 4 = 54.
    if (dataBytes + kHeaderBytes - 8 > std::numeric_limits<uint32_t>::max())
        return false;
    const auto rate = static_cast<uint32_t>(std::lround(sampleRate));

    HeaderBytes header;
    header.text("RIFF");
    header.u32(static_cast<uint32_t>(kHeaderBytes - 8 + dataBytes));
    header.text("WAVE");
    header.text("fmt ");
    header.u32(kFormatChunkBytes);
    header.u16(kFormatFloat);
    header.u16(static_cast<uint16_t>(channels));
    header.u32(rate);
    header.u32(static_cast<uint32_t>(rate * blockAlign));
    header.u16(static_cast<uint16_t>(blockAlign));
    header.u16(static_cast<uint16_t>(kBytesPerSample * 8));
    header.u16(0); // no extension
    header.text("fact");
    header.u32(kFactChunkBytes);
    header.u32(static_cast<uint32_t>(frames));
    header.text("data");
    header.u32(static_cast<uint32_t>(dataBytes));
    // A field added without adjusting kHeaderBytes is caught here, before any byte goes out.
    if (header.size() != kHeaderBytes || !header.writeTo(out))
        return false;

    // Sized for the largest block and reused: 20000 frames go out as 16384 and then 3616.
    std::vector<float> interleaved(static_cast<size_t>(std::min(frames, kChunkFrames)) * static_cast<size_t>(channels));
    for (int start = 0; start < frames; start += kChunkFrames) {
        const int count = std::min(kChunkFrames, frames - start);
        for (int c = 0; c < channels; ++c) {
            const float* source = audio.getReadPointer(c, start);
            for (int i = 0; i < count; ++i)
                interleaved[static_cast<size_t>(i * channels + c)] = source[i];
        }
        if (!out.write(interleaved.data(), static_cast<size_t>(count) * static_cast<size_t>(blockAlign)))
            return false;
    }
    out.flush();
    return true;
}

} // namespace halden
