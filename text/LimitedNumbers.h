#pragma once

#include <cstdint>

namespace halden {

// A number from outside as a whole number of a given width: truncated toward
// zero and limited to what the type holds (converting a double beyond that
// range is undefined); NaN reads as 0.
int limitedToInt(double value);
int64_t limitedToInt64(double value);

} // namespace halden
