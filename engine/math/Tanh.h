#pragma once

#include "math/Exp.h"

#include <cmath>

namespace korvo::fast {

// The hyperbolic tangent, inlined. Up to |x| = 4, where the voices' soft
// clippers nearly always work, Lambert's continued fraction for tanh cut
// after ten steps: x N(x^2) / D(x^2), the [11/10] Pade approximant, whose
// integer coefficients are exact in double; it is within 4.4e-11 of tanh at
// |x| = 4 and within 2e-16 up to |x| = 2. Beyond that u / (u + 2) with
// u = e^(2|x|) - 1, within a few units in the last place, and 1 from
// |x| = 20 on, where tanh is 1 to double precision. NaN stays NaN.
[[gnu::always_inline]] inline double tanh(double x) {
    const double a = std::fabs(x);
    if (a <= 4.0) {
        const double y = x * x;
        const double y2 = y * y;
        const double y4 = y2 * y2;
        const double n = (13749310575.0 + 1964187225.0 * y) + y2 * (64324260.0 + 675675.0 * y) + y4 * (2145.0 + y);
        const double d =
            (13749310575.0 + 6547290750.0 * y) + y2 * (413513100.0 + 7567560.0 * y) + y4 * (45045.0 + 66.0 * y);
        return x * n / d;
    }
    const double u = expm1(2.0 * (a > 20.0 ? 20.0 : a));
    return std::copysign(u / (u + 2.0), x);
}

} // namespace korvo::fast
