/*
 * Encodes float audio to FLAC in memory and copies the finished bytes to the caller's stream in a
 * single write. writeFlac configures the encoder, gives libFLAC three callbacks that work on a
 * MemoryOutputStream, and feeds it interleaved chunks that pass through one dither quantiser per
 * channel. Seeking in memory lets libFLAC go back and complete its header at the end, so the
 * caller's stream need not be seekable. Settings and comments have to be in place before the
 * stream is initialised, and finish has to run before the memory is read.
 */
#include "FlacFile.h"

#include "DitherQuantiser.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace halden {

namespace {

constexpr unsigned kBits = 24;
constexpr unsigned kCompressionLevel = 5;
constexpr int kChunkFrames = 8192;

// With the two deleters, unique_ptr frees the libFLAC objects on every early return.
struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};
struct MetadataDeleter {
    void operator()(FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete(block); }
};

// In this callback and the two below, memory is the MemoryOutputStream given to the init call as
// client data.
FLAC__StreamEncoderWriteStatus writeBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t,
                                          uint32_t, void* memory) {
    return static_cast<juce::MemoryOutputStream*>(memory)->write(buffer, bytes)
               ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
               : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

// After a seek back, writes replace bytes in place and leave the later ones as they are, which is
// how the header gets its final values.
FLAC__StreamEncoderSeekStatus seekTo(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* memory) {
    return static_cast<juce::MemoryOutputStream*>(memory)->setPosition(static_cast<juce::int64>(offset))
               ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
               : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* memory) {
    *offset = static_cast<FLAC__uint64>(static_cast<juce::MemoryOutputStream*>(memory)->getPosition());
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// Returns nothing when an allocation fails or libFLAC refuses a name or value; the whole block is
// then dropped, so no file goes out with part of its comments.
std::unique_ptr<FLAC__StreamMetadata, MetadataDeleter>
commentBlock(const std::vector<std::pair<juce::String, juce::String>>& comments) {
    std::unique_ptr<FLAC__StreamMetadata, MetadataDeleter> block(
        FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
    if (block == nullptr)
        return nullptr;
    for (const auto& [name, value] : comments) {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        // The first call allocates the entry. Appending with copy set to false hands that memory
        // to the block, which frees it later, so it must not be freed here.
        if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.toRawUTF8(),
                                                                            value.toRawUTF8()) ||
            !FLAC__metadata_object_vorbiscomment_append_comment(block.get(), entry, false))
            return nullptr;
    }
    return block;
}

} // namespace

bool writeFlac(const juce::AudioBuffer<float>& audio, double sampleRate,
               const std::vector<std::pair<juce::String, juce::String>>& comments, juce::OutputStream& out) {
    const int channels = audio.getNumChannels();
    const int frames = audio.getNumSamples();
    // FLAC holds 1 to 8 channels. The rate has to be finite before lround sees it, as NaN and
    // infinity have no integer result.
    if (channels < 1 || channels > 8 || frames < 1 || !std::isfinite(sampleRate) || sampleRate < 1.0)
        return false;
    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    auto comment = commentBlock(comments);
    if (encoder == nullptr || comment == nullptr)
        return false;
    auto* e = encoder.get();
    // The encoder keeps pointers to the blocks, not copies, so comment must stay alive until
    // finish has run.
    FLAC__StreamMetadata* blocks[] = {comment.get()};
    // The setters are refused once the stream is initialised. The estimate counts samples per
    // channel: one second of stereo at 44100 Hz is 44100, not 88200.
    if (!FLAC__stream_encoder_set_channels(e, static_cast<unsigned>(channels)) ||
        !FLAC__stream_encoder_set_bits_per_sample(e, kBits) ||
        !FLAC__stream_encoder_set_sample_rate(e, static_cast<unsigned>(std::lround(sampleRate))) ||
        !FLAC__stream_encoder_set_compression_level(e, kCompressionLevel) ||
        !FLAC__stream_encoder_set_total_samples_estimate(e, static_cast<FLAC__uint64>(frames)) ||
        !FLAC__stream_encoder_set_metadata(e, blocks, 1))
        return false;

    juce::MemoryOutputStream memory;
    if (FLAC__stream_encoder_init_stream(e, writeBytes, seekTo, tell, nullptr, &memory) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return false;

    // The quantisers live across chunks, so any state they carry runs on over chunk borders and is
    // not mixed between channels.
    std::vector<DitherQuantiser> quantisers(static_cast<size_t>(channels), DitherQuantiser(static_cast<int>(kBits)));
    // Sized for the largest chunk. 20000 stereo frames go through as 8192, 8192 and 3616, and the
    // buffer holds 16384 values.
    std::vector<FLAC__int32> interleaved(static_cast<size_t>(std::min(frames, kChunkFrames) * channels));
    bool encoded = true;
    for (int start = 0; start < frames && encoded; start += kChunkFrames) {
        const int count = std::min(kChunkFrames, frames - start);
        for (int c = 0; c < channels; ++c) {
            const float* source = audio.getReadPointer(c, start);
            auto& quantise = quantisers[static_cast<size_t>(c)];
            // Frame i of channel c lands at i * channels + c: in stereo, frame 2 of the second
            // channel goes to index 5.
            for (int i = 0; i < count; ++i)
                interleaved[static_cast<size_t>(i * channels + c)] = quantise(source[i]);
        }
        encoded = FLAC__stream_encoder_process_interleaved(e, interleaved.data(), static_cast<unsigned>(count));
    }
    // Finish flushes the samples still held by the encoder and completes the stream information,
    // so the memory is not a whole file before it. It runs after a failed chunk too.
    const bool finished = FLAC__stream_encoder_finish(e);
    if (!encoded || !finished)
        return false;
    // The caller's stream is first touched here, so a failed encode leaves nothing in it.
    const bool written = out.write(memory.getData(), memory.getDataSize());
    out.flush();
    return written;
}

} // namespace halden
