#pragma once

#include <array>
#include <span>
#include <string_view>

namespace korvo {

inline constexpr int kNumSoundParameters = 149;

// One sound parameter of the host list: an integer 0..127 when it has no
// options, otherwise a choice among the options.
struct SoundParameter {
    std::string_view id;
    std::string_view name;
    std::span<const std::string_view> options;
};

// The sound parameters in host order; mutes, fill and fill-every follow them.
extern const std::array<SoundParameter, kNumSoundParameters> kSoundParameters;

} // namespace korvo
