#include "platform/ppocr/text_detector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace pixdoc::ppocr {
namespace {

// The network's input sides are multiples of 32 (five halvings); a side is
// rounded to the nearest one, at least 32.
int NetworkSide(double side) {
  return std::max(32, static_cast<int>(std::lround(side / 32.0)) * 32);
}

// The detector was trained on BGR pixels normalised with ImageNet's mean and
// deviation (in that channel order, as PaddleOCR reads images). NCHW blob.
cv::Mat DetectorInput(const cv::Mat& scaled) {
  static constexpr float kMean[3] = {0.485F, 0.456F, 0.406F};
  static constexpr float kDeviation[3] = {0.229F, 0.224F, 0.225F};
  const int sizes[4] = {1, 3, scaled.rows, scaled.cols};
  cv::Mat blob(4, sizes, CV_32F);
  std::vector<cv::Mat> channels;
  cv::split(scaled, channels);
  for (int c = 0; c < 3; ++c) {
    cv::Mat plane(scaled.rows, scaled.cols, CV_32F, blob.ptr<float>(0, c));
    channels[static_cast<std::size_t>(c)].convertTo(plane, CV_32F, 1.0 / (255.0 * kDeviation[c]),
                                                     -kMean[c] / kDeviation[c]);
  }
  return blob;
}

// The mean probability inside the rectangle's polygon.
float RegionScore(const cv::Mat& probability, const cv::RotatedRect& rect) {
  cv::Point2f corners[4];
  rect.points(corners);
  const cv::Rect bounds = cv::boundingRect(std::vector<cv::Point2f>(corners, corners + 4)) &
                          cv::Rect(0, 0, probability.cols, probability.rows);
  if (bounds.empty()) return 0;
  cv::Mat mask = cv::Mat::zeros(bounds.size(), CV_8U);
  std::vector<cv::Point> polygon;
  for (const cv::Point2f& corner : corners) {
    polygon.emplace_back(static_cast<int>(std::lround(corner.x)) - bounds.x,
                         static_cast<int>(std::lround(corner.y)) - bounds.y);
  }
  cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(1));
  return static_cast<float>(cv::mean(probability(bounds), mask)[0]);
}

// Corners sorted as PP-OCR sorts them: the two leftmost give the left side,
// the upper of each side comes first.
std::array<cv::Point2f, 4> OrderedCorners(const cv::RotatedRect& rect) {
  cv::Point2f points[4];
  rect.points(points);
  std::sort(points, points + 4, [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
  const auto upper = [](const cv::Point2f& a, const cv::Point2f& b) { return a.y <= b.y; };
  const cv::Point2f& topLeft = upper(points[0], points[1]) ? points[0] : points[1];
  const cv::Point2f& bottomLeft = upper(points[0], points[1]) ? points[1] : points[0];
  const cv::Point2f& topRight = upper(points[2], points[3]) ? points[2] : points[3];
  const cv::Point2f& bottomRight = upper(points[2], points[3]) ? points[3] : points[2];
  return {topLeft, topRight, bottomRight, bottomLeft};
}

}  // namespace

void TextDetector::ShrinkWorkMemory() {
  const int sizes[4] = {1, 3, 32, 32};
  (void)network_.Run(cv::Mat(4, sizes, CV_32F, cv::Scalar(0)));
}

std::vector<LineQuad> TextDetector::Detect(const cv::Mat& page, bool rgb, const DetectorSettings& settings) {
  const double scale = std::min(
      1.0, std::sqrt(static_cast<double>(settings.maxPixels) / (static_cast<double>(page.cols) * page.rows)));
  // OpenCV 4.6's Deconvolution layer (the last ConvTranspose of the
  // detector's head) crashes on some long inputs (seen at 32 x 16384 and
  // 1024 x 4096; 288 x 4096 and 4096 x 288 run): the longer side is held
  // to kMaxSide as well. A strip narrower than 32 pixels is
  // widened to 32, and its length then gives way, so the bound on the
  // pixels holds for every shape.
  constexpr int kMaxSide = 4096;
  const double side = std::max(page.cols, page.rows) * scale;
  const double fit = side > kMaxSide ? kMaxSide / side : 1.0;
  int width = std::min(kMaxSide, NetworkSide(page.cols * scale * fit));
  int height = std::min(kMaxSide, NetworkSide(page.rows * scale * fit));
  const long long most = std::max<long long>(settings.maxPixels, 32LL * 32);
  if (static_cast<long long>(width) * height > most) {
    if (width >= height) {
      width = std::max(32, static_cast<int>(most / height / 32 * 32));
    } else {
      height = std::max(32, static_cast<int>(most / width / 32 * 32));
    }
  }
  cv::Mat scaled;
  cv::resize(page, scaled, cv::Size(width, height), 0, 0,
             scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
  if (scaled.channels() == 1) {
    cv::cvtColor(scaled, scaled, cv::COLOR_GRAY2BGR);
  } else if (rgb) {
    cv::cvtColor(scaled, scaled, cv::COLOR_RGB2BGR);
  }
  cv::Mat probability;
  network_.Run(DetectorInput(scaled)).reshape(1, height).copyTo(probability);
  ShrinkWorkMemory();

  cv::Mat text;
  cv::compare(probability, settings.pixelThreshold, text, cv::CMP_GT);
  std::vector<std::vector<cv::Point>> regions;
  cv::findContours(text, regions, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  if (static_cast<int>(regions.size()) > settings.maxLines) {
    std::partial_sort(regions.begin(), regions.begin() + settings.maxLines, regions.end(),
                      [](const auto& a, const auto& b) { return a.size() > b.size(); });
    regions.resize(static_cast<std::size_t>(settings.maxLines));
  }

  const float toPageX = static_cast<float>(page.cols) / static_cast<float>(width);
  const float toPageY = static_cast<float>(page.rows) / static_cast<float>(height);
  std::vector<LineQuad> lines;
  for (const std::vector<cv::Point>& region : regions) {
    cv::RotatedRect core = cv::minAreaRect(region);
    if (std::min(core.size.width, core.size.height) < settings.minSide) continue;
    const float score = RegionScore(probability, core);
    if (score < settings.lineThreshold) continue;
    // Growing a rectangle's outline by d on every side adds 2d to each side.
    const float area = core.size.width * core.size.height;
    const float perimeter = 2 * (core.size.width + core.size.height);
    const float grow = area * settings.unclipRatio / perimeter;
    cv::RotatedRect line(core.center, cv::Size2f(core.size.width + 2 * grow, core.size.height + 2 * grow),
                         core.angle);
    if (std::min(line.size.width, line.size.height) < settings.minSide + 2) continue;
    LineQuad quad{OrderedCorners(line), score};
    for (cv::Point2f& corner : quad.corners) {
      corner.x = std::clamp(corner.x * toPageX, 0.0F, static_cast<float>(page.cols - 1));
      corner.y = std::clamp(corner.y * toPageY, 0.0F, static_cast<float>(page.rows - 1));
    }
    lines.push_back(quad);
  }
  std::sort(lines.begin(), lines.end(), [](const LineQuad& a, const LineQuad& b) {
    if (a.corners[0].y != b.corners[0].y) return a.corners[0].y < b.corners[0].y;
    return a.corners[0].x < b.corners[0].x;
  });
  return lines;
}

}  // namespace pixdoc::ppocr
