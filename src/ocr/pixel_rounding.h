// Rounding of the pixel coordinates written to a layout document.
#pragma once

namespace pixdoc::ocr {

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2). `value` must lie within the range of int.
[[nodiscard]] int RoundHalfEvenToInt(double value);

}  // namespace pixdoc::ocr
