#include "Compressor.h"

namespace korvo {

// Pass-through until the compressor is filled in.
void Compressor::prepare(double) {}
void Compressor::beginBlock(float) {}
void Compressor::process(float&, float&) {}

} // namespace korvo
