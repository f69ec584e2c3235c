#include "LaneArguments.h"

#include <algorithm>

namespace halden {

namespace {

int64_t asInt64(const juce::var& v) { return static_cast<juce::int64>(v); }

uint64_t lowWord(const juce::var& v) { return static_cast<uint64_t>(asInt64(v)) & 0xFFFFFFFFull; }

// Two hexadecimal digits per byte, step 0 first; nothing unless the text has
// exactly N bytes of hexadecimal digits.
template <size_t N> std::optional<std::array<uint8_t, N>> hexBytes(const juce::var& v) {
    if (!v.isString())
        return std::nullopt;
    const juce::String text = v.toString();
    if (text.length() != static_cast<int>(N * 2) || !text.containsOnly("0123456789abcdefABCDEF"))
        return std::nullopt;
    std::array<uint8_t, N> bytes{};
    for (size_t i = 0; i < N; ++i)
        bytes[i] =
            static_cast<uint8_t>(text.substring(static_cast<int>(i * 2), static_cast<int>(i * 2 + 2)).getHexValue32());
    return bytes;
}

} // namespace

std::optional<LaneEdit> parseLaneEdit(const juce::Array<juce::var>& args) {
    if (args.size() < 5)
        return std::nullopt;
    LaneEdit e;
    e.voice = juce::jlimit(0, korvo::kLanes - 1, static_cast<int>(args[0]));
    e.lane = (static_cast<uint64_t>(asInt64(args[2])) << 32) | lowWord(args[1]);
    e.length = static_cast<int>(args[3]);
    e.rate = static_cast<int>(args[4]);
    if (args.size() >= 7)
        e.accent = (static_cast<uint64_t>(asInt64(args[6])) << 32) | lowWord(args[5]);
    if (args.size() >= 8) {
        const auto velocities = hexBytes<korvo::kMaxSteps>(args[7]);
        if (velocities &&
            std::all_of(velocities->begin(), velocities->end(), [](uint8_t b) { return b >= 1 && b <= 127; }))
            e.velocities = velocities;
    }
    if (args.size() >= 10)
        e.fill = std::make_pair(static_cast<uint16_t>(asInt64(args[8]) & 0xFFFF),
                                static_cast<uint16_t>(asInt64(args[9]) & 0xFFFF));
    if (args.size() >= 11)
        e.fillVelocities = hexBytes<korvo::kFillSteps>(args[10]); // clamped with the pattern
    return e;
}

void applyLaneEdit(korvo::Pattern& p, const LaneEdit& e) {
    const auto v = static_cast<size_t>(e.voice);
    p.lane[v] = e.lane;
    p.accent[v] = e.accent;
    p.length[v] = e.length;
    p.rate[v] = e.rate;
    if (e.velocities)
        p.vel[v] = *e.velocities;
    if (e.fill) {
        p.fill[v] = e.fill->first;
        p.fillacc[v] = e.fill->second;
    }
    if (e.fillVelocities)
        p.fillvel[v] = *e.fillVelocities;
}

} // namespace halden
