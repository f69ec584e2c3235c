/*
 * Turns loosely typed argument arrays into edits of one lane of a drum pattern. There are two ways
 * in: a lenient reader for a whole lane, which limits or wraps odd numbers and leaves out what it
 * can't use, and a strict one for touched steps, which refuses the entire call if one argument is
 * wrong. Step masks wider than 32 bits arrive as a low and a high word and are joined here. The
 * readers touch no pattern; applyLaneEdit writes a lenient edit into one.
 */
#include "LaneArguments.h"

#include "LimitedNumbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halden {

namespace {

// A number as a whole number, limited to what an int64 holds (the
// framework's own conversion of a double beyond that range is undefined);
// texts by their number.
int64_t asInt64(const juce::var& v) {
    if (!v.isDouble() && !v.isString())
        return static_cast<juce::int64>(v);
    return limitedToInt64(v.isString() ? v.toString().getDoubleValue() : static_cast<double>(v));
}

int asInt(const juce::var& v) {
    // Limited before the cast, so 5000000000 becomes 2147483647 rather than wrapping to 705032704.
    return static_cast<int>(
        std::clamp<int64_t>(asInt64(v), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A low word may come as a negative number: -1 must give 0xFFFFFFFF, without its sign bits
// spilling into the high word it is joined with.
uint64_t lowWord(const juce::var& v) { return static_cast<uint64_t>(asInt64(v)) & 0xFFFFFFFFull; }

// Two hexadecimal digits per byte, step 0 first; nothing unless the text has
// exactly N bytes of hexadecimal digits.
template <size_t N> std::optional<std::array<uint8_t, N>> hexBytes(const juce::var& v) {
    if (!v.isString())
        return std::nullopt;
    const juce::String text = v.toString();
    // The length test also keeps each substring below inside the text.
    if (text.length() != static_cast<int>(N * 2) || !text.containsOnly("0123456789abcdefABCDEF"))
        return std::nullopt;
    std::array<uint8_t, N> bytes{};
    for (size_t i = 0; i < N; ++i)
        bytes[i] =
            static_cast<uint8_t>(text.substring(static_cast<int>(i * 2), static_cast<int>(i * 2 + 2)).getHexValue32());
    return bytes;
}

// Velocities 1..127 only.
template <size_t N> std::optional<std::array<uint8_t, N>> velocityBytes(const juce::var& v) {
    const auto bytes = hexBytes<N>(v);
    // One byte out of range, such as 00, refuses the whole text.
    if (!bytes || !std::all_of(bytes->begin(), bytes->end(), [](uint8_t b) { return b >= 1 && b <= 127; }))
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<int64_t> wholeNumber(const juce::var& v, int64_t lowest, int64_t highest) {
    if (!v.isInt() && !v.isInt64() && !v.isDouble())
        return std::nullopt;
    const double value = static_cast<double>(v);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(value >= static_cast<double>(lowest) && value <= static_cast<double>(highest)) || value != std::floor(value))
        return std::nullopt;
    return static_cast<int64_t>(value);
}

std::optional<LaneEdit> parseLaneEdit(const juce::Array<juce::var>& args) {
    if (args.size() < 5)
        return std::nullopt;
    LaneEdit e;
    // An out-of-range voice moves to the nearest lane, so applyLaneEdit can index with it
    // unchecked. Length and rate are held only to the range of int here.
    e.voice = juce::jlimit(0, korvo::kLanes - 1, asInt(args[0]));
    e.lane = (static_cast<uint64_t>(asInt64(args[2])) << 32) | lowWord(args[1]);
    e.length = asInt(args[3]);
    e.rate = asInt(args[4]);
    // The later arguments are optional, but masks count only in pairs: with six arguments the lone
    // accent word is ignored.
    if (args.size() >= 7)
        e.accent = (static_cast<uint64_t>(asInt64(args[6])) << 32) | lowWord(args[5]);
    if (args.size() >= 8) {
        // Velocities that don't read stay empty without failing the edit, and the lane then keeps
        // those it has.
        e.velocities = velocityBytes<korvo::kMaxSteps>(args[7]);
    }
    if (args.size() >= 10)
        e.fill = std::make_pair(static_cast<uint16_t>(asInt64(args[8]) & 0xFFFF),
                                static_cast<uint16_t>(asInt64(args[9]) & 0xFFFF));
    if (args.size() >= 11)
        e.fillVelocities = hexBytes<korvo::kFillSteps>(args[10]); // clamped with the pattern
    return e;
}

// Steps, accents, length and rate are always overwritten, accents even when the arguments held
// none; the optional parts only when present.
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

std::optional<korvo::StepChanges> parseStepChanges(const juce::Array<juce::var>& args) {
    if (args.size() != 15)
        return std::nullopt;
    constexpr int64_t word = 0xFFFFFFFF, fillWord = 0xFFFF;
    const auto voice = wholeNumber(args[0], 0, korvo::kLanes - 1);
    const auto lo = wholeNumber(args[1], 0, word), hi = wholeNumber(args[2], 0, word);
    const auto length = wholeNumber(args[3], 1, korvo::kMaxSteps), rate = wholeNumber(args[4], 0, 5);
    const auto alo = wholeNumber(args[5], 0, word), ahi = wholeNumber(args[6], 0, word);
    const auto velocities = velocityBytes<korvo::kMaxSteps>(args[7]);
    const auto fill = wholeNumber(args[8], 0, fillWord), facc = wholeNumber(args[9], 0, fillWord);
    const auto fillVelocities = velocityBytes<korvo::kFillSteps>(args[10]);
    const auto touchedLo = wholeNumber(args[11], 0, word), touchedHi = wholeNumber(args[12], 0, word);
    const auto touchedFill = wholeNumber(args[13], 0, fillWord), touchedLane = wholeNumber(args[14], 0, 3);
    // Everything is checked before anything is dereferenced, including values whose touched bit is
    // off.
    if (!voice || !lo || !hi || !length || !rate || !alo || !ahi || !velocities || !fill || !facc || !fillVelocities ||
        !touchedLo || !touchedHi || !touchedFill || !touchedLane)
        return std::nullopt;
    const auto mask = [](int64_t low, int64_t high) {
        // No masking is needed, as wholeNumber kept both words within 32 bits: low 1 and high 2
        // give 0x200000001.
        return (static_cast<uint64_t>(high) << 32) | static_cast<uint64_t>(low);
    };
    korvo::StepChanges c;
    c.voice = static_cast<int>(*voice);
    c.steps = mask(*lo, *hi);
    c.accents = mask(*alo, *ahi);
    c.velocities = *velocities;
    c.fillSteps = static_cast<uint16_t>(*fill);
    c.fillAccents = static_cast<uint16_t>(*facc);
    c.fillVelocities = *fillVelocities;
    c.length = static_cast<int>(*length);
    c.rate = static_cast<int>(*rate);
    c.touched = mask(*touchedLo, *touchedHi);
    c.touchedFill = static_cast<uint16_t>(*touchedFill);
    // Bit 0 marks the length as touched and bit 1 the rate, so 3 means both.
    c.touchedLength = (*touchedLane & 1) != 0;
    c.touchedRate = (*touchedLane & 2) != 0;
    return c;
}

} // namespace halden
