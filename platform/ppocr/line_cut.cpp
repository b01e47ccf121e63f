#include "platform/ppocr/line_cut.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace pixdoc::ppocr {
namespace {

float Distance(const cv::Point2f& a, const cv::Point2f& b) { return static_cast<float>(cv::norm(a - b)); }

cv::Point2f Middle(const cv::Point2f& a, const cv::Point2f& b) { return (a + b) * 0.5F; }

}  // namespace

LineCut CutLine(const cv::Mat& page, const LineQuad& quad) {
  const auto& [topLeft, topRight, bottomRight, bottomLeft] = quad.corners;
  const int width = std::max(1, static_cast<int>(std::lround(
                                    std::max(Distance(topLeft, topRight), Distance(bottomLeft, bottomRight)))));
  const int height = std::max(1, static_cast<int>(std::lround(
                                     std::max(Distance(topLeft, bottomLeft), Distance(topRight, bottomRight)))));
  const cv::Point2f from[4] = {topLeft, topRight, bottomRight, bottomLeft};
  const cv::Point2f to[4] = {{0, 0},
                             {static_cast<float>(width), 0},
                             {static_cast<float>(width), static_cast<float>(height)},
                             {0, static_cast<float>(height)}};
  LineCut cut;
  cv::warpPerspective(page, cut.pixels, cv::getPerspectiveTransform(from, to), cv::Size(width, height),
                      cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  cut.vertical = height >= 1.5 * width;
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
