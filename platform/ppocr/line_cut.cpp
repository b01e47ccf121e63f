/*
 * Cuts one text line out of a page as an upright BGR image. CutSize takes the longer of each pair
 * of opposite sides. CutLine warps the quad onto that rectangle, turns tall lines a quarter turn,
 * and records where the line starts and ends on the page.
 */
#include "platform/ppocr/line_cut.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace pixdoc::ppocr {
namespace {

float Distance(const cv::Point2f& a, const cv::Point2f& b) { return static_cast<float>(cv::norm(a - b)); }

cv::Point2f Middle(const cv::Point2f& a, const cv::Point2f& b) { return (a + b) * 0.5F; }

}  // namespace

cv::Size CutSize(const LineQuad& quad) {
  // Edges of 99.6 and 101.2 give a width of 101; neither side is below 1.
  const auto& [topLeft, topRight, bottomRight, bottomLeft] = quad.corners;
  const int width = std::max(1, static_cast<int>(std::lround(
                                    std::max(Distance(topLeft, topRight), Distance(bottomLeft, bottomRight)))));
  const int height = std::max(1, static_cast<int>(std::lround(
                                     std::max(Distance(topLeft, bottomLeft), Distance(topRight, bottomRight)))));
  return {width, height};
}

bool IsVertical(const LineQuad& quad) {
  const cv::Size size = CutSize(quad);
  // A 30 by 45 cut counts as vertical, since 45 >= 1.5 * 30.
  return size.height >= 1.5 * size.width;
}

LineCut CutLine(const cv::Mat& page, bool rgb, const LineQuad& quad) {
  const auto& [topLeft, topRight, bottomRight, bottomLeft] = quad.corners;
  // OpenCV's warp takes sources and results below 32767 pixels a side: the
  // warp reads only the line's surroundings, and a line longer than that
  // (which the recogniser scales to 48 pixels high anyway) is scaled down
  // first.
  constexpr double kWarpLimit = 32000;
  const cv::Rect around =
      cv::boundingRect(std::vector<cv::Point2f>(quad.corners.begin(), quad.corners.end())) &
      cv::Rect(0, 0, page.cols, page.rows);
  const cv::Size size = CutSize(quad);
  // The largest scale up to 1 that keeps both the clipped box and the cut under the limit: a
  // 40000-pixel line gives 32000 / 40000 = 0.8.
  const double fit = std::min({1.0, kWarpLimit / std::max(around.width, around.height),
                               kWarpLimit / std::max(size.width, size.height)});
  cv::Mat source = page(around);
  if (fit < 1.0) cv::resize(source, source, cv::Size(), fit, fit, cv::INTER_AREA);
  const int width = std::max(1, static_cast<int>(size.width * fit));
  const int height = std::max(1, static_cast<int>(size.height * fit));
  cv::Point2f from[4] = {topLeft, topRight, bottomRight, bottomLeft};
  // Corners move into the clipped box's coordinates and are scaled with it, so they match the
  // resized source.
  for (cv::Point2f& corner : from) {
    corner = (corner - cv::Point2f(static_cast<float>(around.x), static_cast<float>(around.y))) *
             static_cast<float>(fit);
  }
  const cv::Point2f to[4] = {{0, 0},
                             {static_cast<float>(width), 0},
                             {static_cast<float>(width), static_cast<float>(height)},
                             {0, static_cast<float>(height)}};
  LineCut cut;
  // Only the line's own pixels are turned into BGR, never the whole page.
  cv::warpPerspective(source, cut.pixels, cv::getPerspectiveTransform(from, to), cv::Size(width, height),
                      cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  // Grey pages are widened to three channels; RGB pages are reordered; other pages are taken as
  // BGR already.
  if (cut.pixels.channels() == 1) {
    cv::cvtColor(cut.pixels, cut.pixels, cv::COLOR_GRAY2BGR);
  } else if (rgb) {
    cv::cvtColor(cut.pixels, cut.pixels, cv::COLOR_RGB2BGR);
  }
  cut.vertical = IsVertical(quad);
  if (cut.vertical) {
    // The counter-clockwise turn puts the column's top at the left, so the recogniser reads it
    // left to right; start and end run from the top edge's middle to the bottom edge's.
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
