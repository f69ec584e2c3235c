#include "Reverb.h"

namespace korvo {

// Silent until the reverb is filled in.
void ReverbUnit::prepare(double, int) {}
void ReverbUnit::refresh(float, float, float, float) {}
float ReverbUnit::process(float) { return 0.0f; }

} // namespace korvo
