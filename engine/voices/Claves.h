#pragma once

#include "BandPassResonator.h"
#include "ClickPulse.h"
#include "QuietCounter.h"
#include "TriggerInputs.h"
#include "math/Tanh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace korvo {

// Claves: a high, narrow band-pass resonator struck by the shaped click, with
// soft-clipped feedback.
struct ClavesVoice {
    bool active = false;

    void prepare(double sampleRate);
    void trigger(const TriggerInputs& in);
    float render();
    // One sample, for the engine's loops that run the voices side by side.
    float next();

  private:
    double rate = 44100.0;
    double K = 0.0;     // feedback
    double yPrev = 0.0; // previous resonator output
    ClickPulse click;
    BandPassResonator res;
    QuietCounter quiet;
};

[[gnu::always_inline]] inline float ClavesVoice::next() {
    const double e = click.next();
    const double r = e + 12.0 * fast::tanh(yPrev * (1.0 / 12.0)) * K;
    const double y = res.process(r);
    yPrev = y;

    const double out = 0.55 * y;
    if (std::fabs(out) < 50.0) {
        if (quiet.update(out, 300))
            active = false;
        return static_cast<float>(out);
    }
    res.clear();
    yPrev = 0.0;
    click.clickLeft = 0;
    quiet.clear();
    active = false;
    return 0.0f;
}

} // namespace korvo
