// A detected line cut out of the page and laid level, so that the
// recogniser reads it from left to right. A line clearly taller than wide
// (height at least 1.5 x width, PP-OCR's rule) is a vertical column: it is
// turned a quarter to the left, so that its top comes first.
#pragma once

#include <opencv2/core.hpp>

#include "platform/ppocr/text_detector.h"

namespace pixdoc::ppocr {

struct LineCut {
  cv::Mat pixels;  // 8-bit BGR, the line's text running left to right
  bool vertical = false;
  // The line's middle on the page, from where reading starts to where it
  // ends: a point at the fraction f of `pixels`' width lies at
  // start + f x (end - start).
  cv::Point2f start;
  cv::Point2f end;
};

// The size of the line's cut before any turn, in pixels.
[[nodiscard]] cv::Size CutSize(const LineQuad& quad);
// Whether the line is read as a column.
[[nodiscard]] bool IsVertical(const LineQuad& quad);

// `page`: 8-bit grey, RGB or BGR (`rgb` says which of the last two).
[[nodiscard]] LineCut CutLine(const cv::Mat& page, bool rgb, const LineQuad& quad);

}  // namespace pixdoc::ppocr
