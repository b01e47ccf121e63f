/*
 * Rounds half to even by hand, from the floor of `value` and its fraction.
 */
#include "ocr/pixel_rounding.h"

#include <cmath>

namespace pixdoc::ocr {

int RoundHalfEvenToInt(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  double result = floor;
  // Example: 2.5 has an even floor of 2 and stays 2, while 3.5 has an odd floor of 3 and becomes
  // 4.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0)) result += 1;
  return static_cast<int>(result);
}

}  // namespace pixdoc::ocr
