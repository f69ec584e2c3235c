#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Stored renders that later output is measured against: up to eight channels
// of equal length in a FLAC file of 24-bit integers. Each channel is stored
// in steps of its own power of two, 2^20 steps below its peak's next power of
// two, so a stored sample is within half a step, under 9.6e-7 of the
// channel's peak, of the float it was made from.
namespace halden::test {

using Channels = std::vector<std::vector<float>>;

struct StoredReference {
    double sampleRate = 0.0;
    std::vector<std::vector<double>> channels;
    // Half of each channel's step: how far a stored sample may lie from
    // the one it was made from.
    std::vector<double> halfSteps;
};

// False when the channels are empty, more than eight, of unequal lengths, or
// the file can't be written.
bool writeReference(const std::string& path, const Channels& channels, int sampleRate);
std::optional<StoredReference> readReference(const std::string& path);

// The largest difference of a render from its reference, per channel, in
// parts of the reference channel's peak.
struct ReferenceDifference {
    double worst = 0.0; // over all channels, in parts of the channel's peak
    int channel = -1;
    size_t sample = 0;
    // The render and its reference differ in their number of channels or
    // samples.
    bool shapeDiffers = false;
    // Every sample of every channel lies within `bound` of the channel's
    // peak, the storage's half step taken off the bound.
    bool within = false;
};

ReferenceDifference compareToReference(const Channels& render, const StoredReference& reference, double bound);

// "0.0000012 of the peak at channel 1, sample 4410", or what differs in shape.
std::string describe(const ReferenceDifference& d);

} // namespace halden::test
