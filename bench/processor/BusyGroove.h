#pragma once

#include "KorvoProcessor.h"

namespace halden::bench {

// The busy groove the render benchmarks play: all sixteen voices, 67 notes a
// bar with accents and swing at 120 BPM, every voice sent to reverb and delay,
// the compressor on.
void makeBusyGroove(KorvoProcessor& processor);

} // namespace halden::bench
