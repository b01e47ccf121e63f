#include "platform/ppocr/line_cut.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace pixdoc::ppocr {
namespace {

float Distance(const cv::Point2f& a, const cv::Point2f& b) { return static_cast<float>(cv::norm(a - b)); }

cv::Point2f Middle(const cv::Point2f& a, const cv::Point2f& b) { return (a + b) * 0.5F; }

}  // namespace

cv::Size CutSize(const LineQuad& quad) {
  const auto& [topLeft, topRight, bottomRight, bottomLeft] = quad.corners;
  const int width = std::max(1, static_cast<int>(std::lround(
                                    std::max(Distance(topLeft, topRight), Distance(bottomLeft, bottomRight)))));
  const int height = std::max(1, static_cast<int>(std::lround(
                                     std::max(Distance(topLeft, bottomLeft), Distance(topRight, bottomRight)))));
  return {width, height};
}

bool IsVertical(const LineQuad& quad) {
  const cv::Size size = CutSize(quad);
  return size.height >= 1.5 * size.width;
}

LineCut CutLine(const cv::Mat& page, bool rgb, const LineQuad& quad) {
  const auto& [topLeft, topRight, bottomRight, bottomLeft] = quad.corners;
  const cv::Size size = CutSize(quad);
  const int width = size.width;
  const int height = size.height;
  const cv::Point2f from[4] = {topLeft, topRight, bottomRight, bottomLeft};
  const cv::Point2f to[4] = {{0, 0},
                             {static_cast<float>(width), 0},
                             {static_cast<float>(width), static_cast<float>(height)},
                             {0, static_cast<float>(height)}};
  LineCut cut;
  // Only the line's own pixels are turned into BGR, never the whole page.
  cv::warpPerspective(page, cut.pixels, cv::getPerspectiveTransform(from, to), cv::Size(width, height),
                      cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  if (cut.pixels.channels() == 1) {
    cv::cvtColor(cut.pixels, cut.pixels, cv::COLOR_GRAY2BGR);
  } else if (rgb) {
    cv::cvtColor(cut.pixels, cut.pixels, cv::COLOR_RGB2BGR);
  }
  cut.vertical = IsVertical(quad);
  if (cut.vertical) {
    cv::rotate(cut.pixels, cut.pixels, cv::ROTATE_90_COUNTERCLOCKWISE);
    cut.start = Middle(topLeft, topRight);
    cut.end = Middle(bottomLeft, bottomRight);
  } else {
    cut.start = Middle(topLeft, bottomLeft);
    cut.end = Middle(topRight, bottomRight);
  }
  return cut;
}

}  // namespace pixdoc::ppocr
