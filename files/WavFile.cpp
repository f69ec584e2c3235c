/*
 * Writes audio as a WAV file in one forward pass, so the stream never has to seek. All sizes are
 * computed before the first byte goes out, then come the header, the optional text list and the
 * samples in chunks. Integer formats pass through a quantiser per channel, while float samples are
 * copied unchanged. Input refused by the checks leaves the stream untouched, but a failed write
 * can leave part of a file behind.
 */
#include "WavFile.h"

#include "DitherQuantiser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace halden {

namespace {

constexpr uint16_t kFormatInteger = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint32_t kFactChunkBytes = 4;
// Frames interleaved and written at a time.
constexpr int kChunkFrames = 16384;

static_assert(std::endian::native == std::endian::little, "samples are written in the machine's byte order");

class HeaderBytes {
  public:
    // Needs at least four characters, as four bytes are read whatever the text's length.
    void text(const char* fourCc) { append(fourCc, 4); }
    void u16(uint16_t value) { append(&value, sizeof value); }
    void u32(uint32_t value) { append(&value, sizeof value); }
    void append(const void* data, size_t count) {
        const auto* first = static_cast<const char*>(data);
        bytes_.insert(bytes_.end(), first, first + count);
    }
    void append(const HeaderBytes& other) { bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end()); }
    bool writeTo(juce::OutputStream& out) const { return out.write(bytes_.data(), bytes_.size()); }
    uint64_t size() const { return bytes_.size(); }

  private:
    std::vector<char> bytes_;
};

int bytesPerSample(WavSamples samples) {
    switch (samples) {
    case WavSamples::int16: return 2;
    case WavSamples::int24: return 3;
    case WavSamples::float32: break;
    }
    return 4;
}

bool isInfoId(const juce::String& id) { return id.length() == 4 && id.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZ"); }

// "LIST" size "INFO", then each text as a chunk of its UTF-8 bytes and a
// terminating zero, padded to an even length. Nothing without texts.
std::optional<HeaderBytes> infoList(const std::vector<WavInfo>& info) {
    HeaderBytes list;
    // An empty list is a valid result that adds no bytes; nullopt means a bad ID and makes
    // writeWav refuse the whole file.
    if (info.empty())
        return list;
    HeaderBytes items;
    for (const auto& item : info) {
        if (!isInfoId(item.id))
            return std::nullopt;
        const auto* utf8 = item.text.toRawUTF8();
        // The size counts the terminating zero but not the pad byte: "Kick" is stated as 5 bytes
        // and takes 6, while "Kit" takes 4 and needs no padding.
        const auto length = static_cast<uint32_t>(std::strlen(utf8) + 1);
        items.text(item.id.toRawUTF8());
        items.u32(length);
        items.append(utf8, length);
        if (length % 2 != 0)
            items.append("", 1);
    }
    list.text("LIST");
    list.u32(static_cast<uint32_t>(4 + items.size()));
    list.text("INFO");
    list.append(items);
    return list;
}

// The data of `count` frames from `start`, interleaved, in the file's form.
class Interleaver {
  public:
    Interleaver(const juce::AudioBuffer<float>& audio, WavSamples samples)
        : audio_(audio), samples_(samples), channels_(audio.getNumChannels()) {
        // Each channel keeps its own quantiser for the whole file, so whatever one carries between
        // samples runs on across chunks. Float output has none, so chunk() must not index them in
        // that case.
        if (samples != WavSamples::float32)
            for (int c = 0; c < channels_; ++c)
                quantisers_.emplace_back(samples == WavSamples::int16 ? 16 : 24);
        bytes_.resize(static_cast<size_t>(std::min(audio.getNumSamples(), kChunkFrames)) *
                      static_cast<size_t>(channels_ * bytesPerSample(samples)));
    }

    // The count must not exceed the frames the buffer was sized for. The returned buffer is
    // overwritten by the next call and keeps its full size, so only the first used() bytes are
    // valid after a short last chunk.
    const std::vector<char>& chunk(int start, int count) {
        const int width = bytesPerSample(samples_);
        for (int c = 0; c < channels_; ++c) {
            const float* source = audio_.getReadPointer(c, start);
            char* into = bytes_.data() + c * width;
            const auto stride = static_cast<size_t>(channels_ * width);
            for (int i = 0; i < count; ++i, into += stride) {
                if (samples_ == WavSamples::float32) {
                    std::memcpy(into, source + i, 4);
                    continue;
                }
                const int32_t value = quantisers_[static_cast<size_t>(c)](source[i]);
                // For 24 bits, -2 is FE FF FF FF in memory and the first three bytes are kept.
                std::memcpy(into, &value, static_cast<size_t>(width)); // the low bytes, little-endian
            }
        }
        used_ = static_cast<size_t>(count) * static_cast<size_t>(channels_ * width);
        return bytes_;
    }

    size_t used() const { return used_; }

  private:
    // Held by reference, so the audio must outlive this object.
    const juce::AudioBuffer<float>& audio_;
    const WavSamples samples_;
    const int channels_;
    std::vector<DitherQuantiser> quantisers_;
    std::vector<char> bytes_;
    size_t used_ = 0;
};

} // namespace

bool writeWav(const juce::AudioBuffer<float>& audio, double sampleRate, WavSamples samples,
              const std::vector<WavInfo>& info, juce::OutputStream& out) {
    const int channels = audio.getNumChannels();
    const int frames = audio.getNumSamples();
    // These limits keep the header fields in range: 64 channels of 4 bytes make a block of 256,
    // and the rate fits 32 bits.
    if (channels < 1 || channels > 64 || frames < 1 || !std::isfinite(sampleRate) || sampleRate < 1.0 ||
        sampleRate > 4.0e9)
        return false;
    const auto list = infoList(info);
    if (!list)
        return false;
    const bool isFloat = samples == WavSamples::float32;
    const auto width = static_cast<uint32_t>(bytesPerSample(samples));
    const auto blockAlign = static_cast<uint64_t>(channels) * width;
    // Computed in 64 bits, so that a size too large for the file is seen below instead of wrapping
    // round.
    const auto dataBytes = static_cast<uint64_t>(frames) * blockAlign;
    const uint32_t formatBytes = isFloat ? 18 : 16;
    // 12 bytes for the RIFF start, 8 before the format, 8 before the data. Without texts this
    // makes 44 bytes for integer samples and 58 for float.
    const uint64_t headerBytes = 12 + 8 + formatBytes + (isFloat ? 8 + kFactChunkBytes : 0) + list->size() + 8;
    // The RIFF size leaves out its own first 8 bytes and has to fit 32 bits.
    if (dataBytes + headerBytes - 8 > std::numeric_limits<uint32_t>::max())
        return false;
    const auto rate = static_cast<uint32_t>(std::lround(sampleRate));

    HeaderBytes header;
    header.text("RIFF");
    header.u32(static_cast<uint32_t>(headerBytes - 8 + dataBytes));
    header.text("WAVE");
    header.text("fmt ");
    header.u32(formatBytes);
    header.u16(isFloat ? kFormatFloat : kFormatInteger);
    header.u16(static_cast<uint16_t>(channels));
    header.u32(rate);
    header.u32(static_cast<uint32_t>(rate * blockAlign));
    header.u16(static_cast<uint16_t>(blockAlign));
    header.u16(static_cast<uint16_t>(width * 8));
    if (isFloat) {
        header.u16(0); // no extension
        header.text("fact");
        header.u32(kFactChunkBytes);
        header.u32(static_cast<uint32_t>(frames));
    }
    header.append(*list);
    header.text("data");
    header.u32(static_cast<uint32_t>(dataBytes));
    // The sizes already written rest on headerBytes, so a header of another length is not sent.
    if (header.size() != headerBytes || !header.writeTo(out))
        return false;

    Interleaver interleaver(audio, samples);
    for (int start = 0; start < frames; start += kChunkFrames) {
        const int count = std::min(kChunkFrames, frames - start);
        const auto& bytes = interleaver.chunk(start, count);
        if (!out.write(bytes.data(), interleaver.used()))
            return false;
    }
    out.flush();
    return true;
}

} // namespace halden
