// The rounding of page sizes, fitted sizes and layout-document pixels.
#pragma once

namespace pixdoc {

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
long long RoundHalfEven(double value);

}  // namespace pixdoc
