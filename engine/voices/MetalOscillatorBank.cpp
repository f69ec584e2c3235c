#include "MetalOscillatorBank.h"

namespace korvo {

// Silent until the model is filled in.
void MetalOscillatorBank::prepare(double) {}
void MetalOscillatorBank::retune(double) {}
void MetalOscillatorBank::advance() {}
double MetalOscillatorBank::renderSample() { return 0.0; }
double MetalOscillatorBank::phaseOf(int) const { return 0.0; }

} // namespace korvo
