/*
 * Scales a size to fit inside a box without distortion by taking the smaller of the two axis
 * ratios.
 */
#include "src/util/fit_scale.h"

#include "src/util/error.h"
#include "src/util/round_half_even.h"

namespace pixdoc {

double FitScale(int width, int height, int& newWidth, int& newHeight) {
  if (width <= 0) throw Error("宽度不能为0或负数!");
  if (height <= 0) throw Error("高度不能为0或负数!");
  if (newWidth <= 0) throw Error("新宽度不能为0或负数!");
  if (newHeight <= 0) throw Error("新高度不能为0或负数!");
  const double a = static_cast<double>(newWidth) / width;
  const double b = static_cast<double>(newHeight) / height;
  // With 400x200 into 100x100, a is 0.25 and b is 0.5, so s is 0.25 and the result is 100x50.
  const double s = b < a ? b : a;
  // The fitted size never exceeds the box, so it fits an int.
  newWidth = static_cast<int>(RoundHalfEven(width * s));
  newHeight = static_cast<int>(RoundHalfEven(height * s));
  // A very thin picture can still round to zero: 1000x1 into 10x10 gives s = 0.01 and a height of
  // 0.
  if (newWidth == 0) throw Error("新宽度不能为0!");
  if (newHeight == 0) throw Error("新高度不能为0!");
  return s;
}

}  // namespace pixdoc
