/*
 * Turns a raw 0..127 value into the quantity it stands for: equal raw steps add on a linear curve
 * and multiply on an exponential one.
 */
#include "ParameterTable.h"

#include <cmath>

namespace korvo {

float convertRaw(const ParameterSpec& spec, int raw) {
    const float r = static_cast<float>(raw);
    if (spec.curve == Curve::exponential && spec.minimum > 0.0f)
        return spec.minimum * std::pow(spec.maximum / spec.minimum, r / 127.0f);
    return spec.minimum + (spec.maximum - spec.minimum) * r / 127.0f;
}

} // namespace korvo
