// WAV files of integer samples: dithered by at most a bit, clipped at full
// scale, the same bytes for the same audio, and the INFO texts readable.
#include "WavFile.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halden {
namespace {

using namespace test;

// The signal depends on the frame count alone, so repeated calls give equal audio. On the left the
// phase grows with t squared, which makes 50 cycles in all, ever faster, at a peak of 0.9.
juce::AudioBuffer<float> sweep(int frames) {
    juce::AudioBuffer<float> audio(2, frames);
    for (int i = 0; i < frames; ++i) {
        const auto t = static_cast<float>(i) / static_cast<float>(frames);
        audio.setSample(0, i, 0.9f * std::sin(6.2831853f * 50.0f * t * t));
        // The right side runs past full scale at its ends, and is silent in the middle.
        audio.setSample(1, i, i > frames / 3 && i < 2 * frames / 3 ? 0.0f : 1.5f * std::cos(6.2831853f * 7.0f * t));
    }
    return audio;
}

juce::MemoryBlock written(const juce::AudioBuffer<float>& audio, WavSamples samples,
                          const std::vector<WavInfo>& info = {}) {
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out(bytes, false);
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(writeWav(audio, 48000.0, samples, info, out));
    // The stream grows the block ahead of what is written; flushing trims it to the true size
    // before it is returned, so comparisons see no spare bytes.
    out.flush();
    return bytes;
}

TEST(WavFile, IntegerSamplesAreDitheredByAtMostABit) {
    const auto audio = sweep(20000);
    for (const auto& [samples, bits] : {std::pair{WavSamples::int16, 16}, std::pair{WavSamples::int24, 24}}) {
        SCOPED_TRACE(bits);
        TemporaryFolder temp;
        const auto bytes = written(audio, samples);
        ASSERT_TRUE(temp.file("x.wav").replaceWithData(bytes.getData(), bytes.getSize()));
        const auto info = soxInfo(temp.file("x.wav"));
        EXPECT_EQ(info.bits, juce::String(bits));
        EXPECT_EQ(info.encoding, "Signed Integer PCM");
        EXPECT_EQ(info.samples, "20000");
        // The null output makes sox read the whole file and write none; a warning in the captured
        // output fails the test.
        EXPECT_TRUE(runCommand({"sox", "-V2", temp.file("x.wav").getFullPathName(), "-n"}).output.isEmpty());

        const auto read = wavSamples(temp.file("x.wav"));
        ASSERT_EQ(read.getNumSamples(), 20000);
        // One integer step with full scale at 1.0: 2 to the power -15, or 1/32768, for 16 bits,
        // and 2 to the power -23 for 24.
        const double lsb = std::ldexp(1.0, 1 - bits);
        double worst = 0.0;
        int silentNonZero = 0;
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < 20000; ++i) {
                // The expected value is clipped as the file must be: at 16 bits the right side's
                // first sample, 1.5, becomes 32767/32768.
                const double x = std::clamp(static_cast<double>(audio.getSample(c, i)), -1.0, 1.0 - lsb);
                worst = std::max(worst, std::abs(read.getSample(c, i) - x));
                // Dither may move silence by one step either way; the extra hundredth allows for
                // rounding in the comparison.
                if (audio.getSample(c, i) == 0.0f && std::abs(read.getSample(c, i)) > 1.01 * lsb)
                    ++silentNonZero;
            }
        }
        // One step of dither plus half a step of rounding to the nearest integer.
        EXPECT_LE(worst, 1.5 * lsb + 1e-9);
        EXPECT_EQ(silentNonZero, 0);
        // Full scale and beyond clip to the largest integers.
        EXPECT_FLOAT_EQ(read.getSample(1, 0), static_cast<float>(1.0 - lsb));
        // Dither from a fixed seed: the same audio, the same file.
        EXPECT_EQ(written(audio, samples), bytes);
    }
}

TEST(WavFile, InfoTextsAndTheirRefusal) {
    TemporaryFolder temp;
    const auto audio = sweep(1000);
    const std::vector<WavInfo> info{{"INAM", "Long Boom 4 bars 97.5 BPM"}, {"ICMT", "97.5 BPM, kit: Long Boom"}};
    for (const auto samples : {WavSamples::float32, WavSamples::int16}) {
        const auto bytes = written(audio, samples, info);
        ASSERT_TRUE(temp.file("tagged.wav").replaceWithData(bytes.getData(), bytes.getSize()));
        juce::WavAudioFormat format;
        // The reader takes over the released stream; the true argument has the stream deleted if
        // no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader(
            format.createReaderFor(temp.file("tagged.wav").createInputStream().release(), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->lengthInSamples, 1000);
        EXPECT_EQ(reader->metadataValues["INAM"], "Long Boom 4 bars 97.5 BPM");
        EXPECT_EQ(reader->metadataValues["ICMT"], "97.5 BPM, kit: Long Boom");
        EXPECT_EQ(soxInfo(temp.file("tagged.wav")).samples, "1000");
    }
    juce::MemoryOutputStream out;
    EXPECT_FALSE(writeWav(audio, 48000.0, WavSamples::int24, {{"name", "lower case"}}, out));
    EXPECT_FALSE(writeWav(audio, 48000.0, WavSamples::int24, {{"INAMX", "five letters"}}, out));
    // Both refused calls shared this stream, so its being empty shows that the ids are checked
    // before any header is written.
    EXPECT_EQ(out.getDataSize(), 0u);
}

} // namespace
} // namespace halden
