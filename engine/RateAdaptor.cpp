/*
 * Produces audio at the device's sample rate from a drum engine that runs at a fixed one. With
 * equal rates the engine writes straight into the caller's buffers. Otherwise render alternates
 * between planning how many outputs one chunk allows, having the engine fill the internal buffers,
 * and interpolating each wanted channel from them. The fractional position and the last two
 * samples of a channel carry over between chunks and calls, so blocks join without a seam; prepare
 * resets them for a new rate.
 */
#include "RateAdaptor.h"

#include "DrumEngine.h"

#include <algorithm>
#include <cmath>

namespace korvo {

void RateAdaptor::prepare(double deviceRate) {
    deviceRate_ = deviceRate;
    step_ = kEngineRate / deviceRate;
    // Makes the first output take in the first engine sample. At 48,000 Hz the step is 0.91875 and
    // the position 0.08125: output one reaches 1.0, shifts the sample into current_ and still
    // gives the zero in previous_; output two lies 0.91875 of the way to that sample.
    position_ = 1.0 - step_;
    previous_.fill(0.0f);
    current_.fill(0.0f);
}

void RateAdaptor::resetVoiceHistory() {
    // The first two entries are left and right, whose history stays so that the main output runs
    // on without a jump. The mix's parts lie behind the voices and are cleared with them.
    std::fill(previous_.begin() + 2, previous_.end(), 0.0f);
    std::fill(current_.begin() + 2, current_.end(), 0.0f);
}

int RateAdaptor::latencyFor(double deviceRate) {
    // One engine sample lasts deviceRate / kEngineRate device samples, rounded up here: 48,000 Hz
    // gives 1.09 and so 2, 96,000 Hz gives 2.18 and so 3.
    return deviceRate == kEngineRate ? 0 : static_cast<int>(std::ceil(deviceRate / kEngineRate));
}

void RateAdaptor::renderDirect(DrumEngine& engine, float* left, float* right, float* const* voiceOutputs,
                               float* const* parts, int numSamples) {
    if (right != nullptr) {
        engine.renderMulti(left, right, voiceOutputs, parts, numSamples);
        return;
    }
    // The right side needs a place before it is folded into left. This buffer is free because
    // interpolation does not run at the engine's rate, but it holds only kChunk samples, hence the
    // chunks and the shifted output pointers.
    float* scratch = buffers_[1].data();
    for (int done = 0; done < numSamples;) {
        const int n = std::min(kChunk, numSamples - done);
        float* const* voices = nullptr;
        std::array<float*, kNumVoices> offsetVoices{};
        if (voiceOutputs != nullptr) {
            for (int v = 0; v < kNumVoices; ++v)
                offsetVoices[static_cast<size_t>(v)] = voiceOutputs[v] != nullptr ? voiceOutputs[v] + done : nullptr;
            voices = offsetVoices.data();
        }
        float* const* partsNow = nullptr;
        std::array<float*, kPartChannels> offsetParts{};
        if (parts != nullptr) {
            for (int c = 0; c < kPartChannels; ++c)
                offsetParts[static_cast<size_t>(c)] = parts[c] != nullptr ? parts[c] + done : nullptr;
            partsNow = offsetParts.data();
        }
        engine.renderMulti(left + done, scratch, voices, partsNow, n);
        for (int i = 0; i < n; ++i)
            left[done + i] = (left[done + i] + scratch[i]) * 0.5f;
        done += n;
    }
}

// How many of the wanted output samples can be completed with at most one
// chunk of new engine samples; engineSamples receives that chunk's length.
int RateAdaptor::plannedOutputs(int wanted, int& engineSamples) const {
    // Walks a copy of the position with the same additions and subtractions as render, so that
    // engineSamples is exactly the number of samples each channel will read there. Change one walk
    // and the other must follow.
    double f = position_;
    int needed = 0;
    int outputs = 0;
    while (outputs < wanted) {
        double g = f + step_;
        int more = 0;
        while (g >= 1.0) {
            g -= 1.0;
            ++more;
        }
        // Outputs that need no new sample still fit after the chunk is full; only one that would
        // need sample 257 ends the plan.
        if (needed + more > kChunk)
            break;
        needed += more;
        f = g;
        ++outputs;
    }
    engineSamples = needed;
    return outputs;
}

void RateAdaptor::render(DrumEngine& engine, float* left, float* right, float* const* voiceOutputs, int numSamples) {
    render(engine, left, right, voiceOutputs, nullptr, numSamples);
}

void RateAdaptor::render(DrumEngine& engine, float* left, float* right, float* const* voiceOutputs, float* const* parts,
                         int numSamples) {
    if (deviceRate_ == kEngineRate) {
        renderDirect(engine, left, right, voiceOutputs, parts, numSamples);
        return;
    }

    std::array<float*, kNumVoices> engineVoices{};
    std::array<float*, kPartChannels> engineParts{};
    std::array<float*, kChannels> outputs{};
    outputs[0] = left;
    outputs[1] = right;
    for (int v = 0; v < kNumVoices; ++v) {
        float* out = voiceOutputs != nullptr ? voiceOutputs[v] : nullptr;
        outputs[static_cast<size_t>(2 + v)] = out;
        // Null tells the engine that this output is not wanted; otherwise it renders into the
        // buffer with the channel's own index, which the loop below reads.
        engineVoices[static_cast<size_t>(v)] = out != nullptr ? buffers_[static_cast<size_t>(2 + v)].data() : nullptr;
    }
    for (int c = 0; c < kPartChannels; ++c) {
        float* out = parts != nullptr ? parts[c] : nullptr;
        const auto at = static_cast<size_t>(kFirstPart + c);
        outputs[at] = out;
        engineParts[static_cast<size_t>(c)] = out != nullptr ? buffers_[at].data() : nullptr;
    }

    for (int done = 0; done < numSamples;) {
        int engineSamples = 0;
        const int n = plannedOutputs(numSamples - done, engineSamples);
        engine.renderMulti(buffers_[0].data(), buffers_[1].data(), engineVoices.data(),
                           parts != nullptr ? engineParts.data() : nullptr, engineSamples);

        // Left has to come before right: in mono, right is averaged into the left values already
        // written to outputs[0].
        for (size_t c = 0; c < kChannels; ++c) {
            // The mono fold-down reads both sides; every other absent output is skipped.
            if (outputs[c] == nullptr && c != 1)
                continue;
            // Each channel starts from the same position_, so it may move on only after the last
            // channel is done.
            double f = position_;
            int read = 0;
            float prev = previous_[c], cur = current_[c];
            float* out = outputs[c];
            for (int i = 0; i < n; ++i) {
                f += step_;
                while (f >= 1.0) {
                    prev = cur;
                    cur = buffers_[c][static_cast<size_t>(read++)];
                    f -= 1.0;
                }
                const auto value = static_cast<float>(prev + (cur - prev) * f);
                if (out != nullptr)
                    out[done + i] = value;
                else
                    outputs[0][done + i] = (outputs[0][done + i] + value) * 0.5f;
            }
            previous_[c] = prev;
            current_[c] = cur;
        }
        // Every channel walked the same positions; keep the last.
        for (int i = 0; i < n; ++i) {
            position_ += step_;
            while (position_ >= 1.0)
                position_ -= 1.0;
        }
        done += n;
    }
}

} // namespace korvo
