/*
 * Keeps multichannel float renders in 24-bit FLAC files and measures later renders against them.
 * Writing gives each channel its own power-of-two step, stores the samples as whole steps and puts
 * the step exponents in a Vorbis comment. Reading has libFLAC call takeMetadata, takeFrame and
 * noteError, which share one Decoded through the client pointer; the exponents have to arrive
 * before the first audio frame, because that frame is scaled with them. The comparison then uses
 * the stored half steps to allow for the rounding done when writing.
 */
#include "ReferenceSound.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace halden::test {

namespace {

constexpr unsigned kBits = 24;
// Steps below the peak's next power of two.
constexpr int kStepsBelowPeak = 20;
constexpr char kStepsName[] = "KORVO_STEP_EXPONENTS";

struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* e) const { FLAC__stream_encoder_delete(e); }
};
struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
};
struct MetadataDeleter {
    void operator()(FLAC__StreamMetadata* m) const { FLAC__metadata_object_delete(m); }
};

// The exponent of a channel's step: 2^e steps, 2^20 of them below the
// peak's next power of two (silence takes the step of a peak of 1).
int stepExponent(const std::vector<float>& channel) {
    float peak = 0.0f;
    for (float x : channel)
        peak = std::max(peak, std::fabs(x));
    if (!(peak > 0.0f) || !std::isfinite(peak))
        return -kStepsBelowPeak;
    int e = 0;
    std::frexp(peak, &e); // peak = m 2^e, 0.5 <= m < 1
    return e - kStepsBelowPeak;
}

// What the decoder callbacks gather during one read; failed records trouble that the decoder's own
// return value may not show.
struct Decoded {
    StoredReference reference;
    std::vector<int> exponents;
    bool failed = false;
};

FLAC__StreamDecoderWriteStatus takeFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* client) {
    auto& d = *static_cast<Decoded*>(client);
    auto& channels = d.reference.channels;
    const unsigned n = frame->header.channels;
    if (channels.empty())
        channels.resize(n);
    // The exponent count must match the channels. A file without the comment, or with it twice,
    // stops here instead of being scaled wrongly, as does a change of channel count midway.
    if (channels.size() != n || d.exponents.size() != n) {
        d.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    for (unsigned c = 0; c < n; ++c) {
        const double step = std::ldexp(1.0, d.exponents[c]);
        // A 24-bit integer times a power of two is exact in a double, so reading adds no rounding
        // of its own.
        for (unsigned i = 0; i < frame->header.blocksize; ++i)
            channels[c].push_back(static_cast<double>(buffer[c][i]) * step);
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void takeMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client) {
    auto& d = *static_cast<Decoded*>(client);
    if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
        d.reference.sampleRate = block->data.stream_info.sample_rate;
        return;
    }
    if (block->type != FLAC__METADATA_TYPE_VORBIS_COMMENT)
        return;
    const auto& comments = block->data.vorbis_comment;
    for (FLAC__uint32 k = 0; k < comments.num_comments; ++k) {
        char* name = nullptr;
        char* value = nullptr;
        if (!FLAC__metadata_object_vorbiscomment_entry_to_name_value_pair(comments.comments[k], &name, &value))
            continue;
        if (std::string(name) == kStepsName) {
            std::istringstream list(value);
            std::string item;
            while (std::getline(list, item, ','))
                d.exponents.push_back(std::atoi(item.c_str()));
        }
        // libFLAC allocates both strings for the caller, who has to free them.
        std::free(name);
        std::free(value);
    }
}

// The decoder can carry on after a stream error, such as a bad frame checksum, and still reach the
// end, so the error is remembered here.
void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    static_cast<Decoded*>(client)->failed = true;
}

} // namespace

bool writeReference(const std::string& path, const Channels& channels, int sampleRate) {
    if (channels.empty() || channels.size() > 8 || channels[0].empty())
        return false;
    const size_t frames = channels[0].size();
    std::string exponents;
    std::vector<int> exponent;
    for (const auto& c : channels) {
        if (c.size() != frames)
            return false;
        exponent.push_back(stepExponent(c));
        // Builds a list in channel order, such as "-20,-19", which takeMetadata splits at the
        // commas.
        exponents += (exponents.empty() ? "" : ",") + std::to_string(exponent.back());
    }

    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    std::unique_ptr<FLAC__StreamMetadata, MetadataDeleter> comment(
        FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
    if (encoder == nullptr || comment == nullptr)
        return false;
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    // The entry is allocated by libFLAC; the false passes it to the comment block without a copy,
    // so it isn't freed here.
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, kStepsName, exponents.c_str()) ||
        !FLAC__metadata_object_vorbiscomment_append_comment(comment.get(), entry, false))
        return false;
    auto* e = encoder.get();
    FLAC__StreamMetadata* blocks[] = {comment.get()};
    // The encoder accepts settings only before it is initialised, so the init call comes last in
    // this chain.
    if (!FLAC__stream_encoder_set_channels(e, static_cast<unsigned>(channels.size())) ||
        !FLAC__stream_encoder_set_bits_per_sample(e, kBits) ||
        !FLAC__stream_encoder_set_sample_rate(e, static_cast<unsigned>(sampleRate)) ||
        !FLAC__stream_encoder_set_compression_level(e, 8) || !FLAC__stream_encoder_set_metadata(e, blocks, 1) ||
        FLAC__stream_encoder_init_file(e, path.c_str(), nullptr, nullptr) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return false;

    constexpr size_t kChunk = 4096;
    std::vector<FLAC__int32> interleaved;
    bool encoded = true;
    for (size_t start = 0; start < frames && encoded; start += kChunk) {
        const size_t count = std::min(kChunk, frames - start);
        interleaved.assign(count * channels.size(), 0);
        for (size_t c = 0; c < channels.size(); ++c)
            for (size_t i = 0; i < count; ++i)
                interleaved[i * channels.size() + c] = static_cast<FLAC__int32>(
                    std::lround(std::ldexp(static_cast<double>(channels[c][start + i]), -exponent[c])));
        encoded = FLAC__stream_encoder_process_interleaved(e, interleaved.data(), static_cast<unsigned>(count));
    }
    // Finish stands first so that it also runs after a failed chunk; it flushes the remaining
    // samples and completes the file.
    return FLAC__stream_encoder_finish(e) && encoded;
}

std::optional<StoredReference> readReference(const std::string& path) {
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (decoder == nullptr)
        return std::nullopt;
    Decoded d;
    auto* dec = decoder.get();
    // By default the decoder reports only the stream info block; without this request no exponents
    // would arrive and the first frame would be refused.
    FLAC__stream_decoder_set_metadata_respond(dec, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (FLAC__stream_decoder_init_file(dec, path.c_str(), takeFrame, takeMetadata, noteError, &d) !=
        FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return std::nullopt;
    const bool decoded = FLAC__stream_decoder_process_until_end_of_stream(dec);
    FLAC__stream_decoder_finish(dec);
    if (!decoded || d.failed || d.reference.channels.empty())
        return std::nullopt;
    // An exponent of -20 gives a half step of 2^-21, about 4.8e-7.
    for (int e : d.exponents)
        d.reference.halfSteps.push_back(std::ldexp(0.5, e));
    return std::move(d.reference);
}

ReferenceDifference compareToReference(const Channels& render, const StoredReference& reference, double bound) {
    ReferenceDifference d;
    if (render.size() != reference.channels.size()) {
        d.shapeDiffers = true;
        return d;
    }
    d.within = true;
    for (size_t c = 0; c < render.size(); ++c) {
        const auto& stored = reference.channels[c];
        if (render[c].size() != stored.size()) {
            d.shapeDiffers = true;
            d.within = false;
            return d;
        }
        double peak = 0.0;
        for (double x : stored)
            peak = std::max(peak, std::fabs(x));
        // A silent reference has no peak to measure by, so differences count as absolute values
        // and nothing is divided by zero.
        const double scale = peak > 0.0 ? peak : 1.0;
        // Staying within this of the stored sample keeps the render within the full bound of the
        // original float. With a peak of 0.75 and a bound of 1e-5, 7.5e-6 less 4.8e-7 leaves about
        // 7.0e-6. A bound smaller than the half step makes this negative, and then even an exact
        // match is not within.
        const double allowed = bound * scale - reference.halfSteps[c];
        for (size_t i = 0; i < stored.size(); ++i) {
            const double diff = std::fabs(static_cast<double>(render[c][i]) - stored[i]);
            if (diff > allowed)
                d.within = false;
            // Dividing by the peak lets loud and quiet channels compete for the worst place. The
            // first of equal differences is kept, and an exact match leaves channel at -1.
            if (diff / scale > d.worst) {
                d.worst = diff / scale;
                d.channel = static_cast<int>(c);
                d.sample = i;
            }
        }
    }
    return d;
}

std::string describe(const ReferenceDifference& d) {
    if (d.shapeDiffers)
        return "the render and the reference differ in channels or length";
    char text[128];
    std::snprintf(text, sizeof(text), "%.2g of the peak at channel %d, sample %zu", d.worst, d.channel, d.sample);
    return text;
}

} // namespace halden::test
