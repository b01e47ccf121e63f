// Fitting a picture into a box, as recognition does with an image that is too
// large for it.
#pragma once

namespace pixdoc {

// Fits width x height into newWidth x newHeight keeping the aspect ratio and
// returns the factor (above 1 when the picture is enlarged); newWidth and
// newHeight receive the fitted size (rounded, halves to even). Raises
// "宽度不能为0或负数!", "高度不能为0或负数!", "新宽度不能为0或负数!",
// "新高度不能为0或负数!", "新宽度不能为0!", "新高度不能为0!".
double FitScale(int width, int height, int& newWidth, int& newHeight);

}  // namespace pixdoc
