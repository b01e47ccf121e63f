// Finds text lines on a page with PP-OCR's DB detector: the network gives
// every pixel a probability of lying inside a text line's shrunk core; the
// map is thresholded, each connected region becomes its smallest rotated
// rectangle, regions the network is unsure of are dropped, and each
// rectangle is grown back by the margin the core was shrunk by in training
// (PP-OCR's "unclip": offset = area x ratio / perimeter).
#pragma once

#include <array>
#include <filesystem>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ppocr/onnx_network.h"

namespace pixdoc::ppocr {

// A line's rotated rectangle on the page, in page pixels: top-left,
// top-right, bottom-right, bottom-left as the rectangle lies (its corners
// sorted by x, then by y on each side, as PP-OCR orders them).
struct LineQuad {
  std::array<cv::Point2f, 4> corners;
  float score = 0;  // mean probability inside the core
};

struct DetectorSettings {
  // The page is scaled down to at most this many pixels before detection:
  // the network's memory grows with its input. 10 pt text of a 300 dpi A4
  // page stays some 15 pixels high at 1280 x 960.
  int maxPixels = 1280 * 960;
  float pixelThreshold = 0.3F;   // probability for a pixel to count as text
  float lineThreshold = 0.6F;    // mean probability for a region to be kept
  float unclipRatio = 1.5F;
  float minSide = 3.0F;          // shorter side of a kept rectangle, in map pixels
  int maxLines = 3000;           // regions looked at per page, largest first
};

class TextDetector {
 public:
  explicit TextDetector(const std::filesystem::path& network) : network_(network) {}

  // `page`: 8-bit grey, RGB or BGR (`rgb` says which of the last two).
  // Lines in the order top to bottom, then left to right (of their top-left
  // corners).
  [[nodiscard]] std::vector<LineQuad> Detect(const cv::Mat& page, bool rgb, const DetectorSettings& settings);

 private:
  // OpenCV keeps every layer's output of the last run until the next;
  // a run on the smallest input gives the large ones back before the lines
  // are read.
  void ShrinkWorkMemory();

  OnnxNetwork network_;
};

}  // namespace pixdoc::ppocr
