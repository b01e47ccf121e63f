/*
 * Rounds half to even using the floor and the leftover fraction.
 */
#include "src/util/round_half_even.h"

#include <cmath>

namespace pixdoc {

long long RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  long long result = static_cast<long long>(floor);
  // -2.5: floor -3, fraction 0.5, -3 odd, so -2.
  if (fraction > 0.5 || (fraction == 0.5 && (result % 2 != 0))) ++result;
  return result;
}

}  // namespace pixdoc
