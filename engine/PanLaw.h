#pragma once

namespace korvo {

struct PanGains {
    float left;
    float right;
};

// Balance law from the raw pan value 0..127: centre passes both sides at full
// level, 0 is fully left, 127 fully right.
inline PanGains panGains(int raw) {
    const float c = raw < 64 ? static_cast<float>(raw - 64) / 64.0f : static_cast<float>(raw - 64) / 63.0f;
    return {c > 0.0f ? 1.0f - c : 1.0f, c < 0.0f ? 1.0f + c : 1.0f};
}

} // namespace korvo
