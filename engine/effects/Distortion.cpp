#include "Distortion.h"

namespace korvo {

// Pass-through until the stage is filled in.
float distortionMakeup(int, float) { return 1.0f; }
float distort(int, DistortionState&, float x, float, float) { return x; }

} // namespace korvo
