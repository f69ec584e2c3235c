#pragma once

#include "DrumEngine.h"

#include <memory>
#include <string>
#include <vector>

namespace korvo::test {

// A freshly prepared engine at the engine rate.
inline std::unique_ptr<DrumEngine> freshEngine() { return DrumEngine::create(44100.0f); }

struct Stereo {
    std::vector<float> left, right;
};

// Renders n samples into new buffers.
inline Stereo renderStereo(DrumEngine& engine, int n) {
    Stereo s{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n))};
    engine.render(s.left.data(), s.right.data(), n);
    return s;
}

inline void set(DrumEngine& engine, const std::string& key, int value) {
    engine.setParameter(key, std::to_string(value));
}

} // namespace korvo::test
