#pragma once

namespace korvo {

// The "fill_every" choice for the bars between automatic fills: 2, 4, 8 and
// 16 bars are choices 1 to 4; anything else is choice 0, off.
int fillEveryChoice(int bars);
// The bars a "fill_every" value stands for: 0, 2, 4, 8 or 16; 0 for a value
// that does not round to a choice.
int fillEveryBars(float choice);

} // namespace korvo
