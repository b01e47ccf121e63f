#include "platform/ocrengine/text_resolution.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace pixdoc::ocrengine {
namespace {

constexpr double kPointsPerInch = 72;
// A text line's box runs from its ascenders to its descenders, about its
// font size. Footnotes are set in 6 points and more; lines whose median
// height is below 4 points at the tagged resolution are not print read at
// that resolution.
constexpr double kMinLinePoints = 4;
// The size of body text, taken for the lines of a page whose tag does not fit.
constexpr double kBodyLinePoints = 10;
// Tesseract's own bounds of a credible resolution.
constexpr int kMinResolution = 70;
constexpr int kMaxResolution = 2400;

// The height of each text line: the span of its words' boxes.
std::vector<int> LineHeights(const OcrLayout& layout) {
  std::map<int, std::pair<int, int>> spans;  // line -> top, bottom
  for (const OcrWord& word : layout.words) {
    const auto [it, added] = spans.try_emplace(word.regionId, word.rect.top, word.rect.bottom);
    if (!added) {
      it->second.first = std::min(it->second.first, word.rect.top);
      it->second.second = std::max(it->second.second, word.rect.bottom);
    }
  }
  std::vector<int> heights;
  heights.reserve(spans.size());
  for (const auto& [line, span] : spans) heights.push_back(span.second - span.first);
  return heights;
}

// What software writes when it knows no resolution: the screen resolutions
// of two systems.
constexpr int kScreenResolutions[] = {72, 96};

}  // namespace

int RecognitionResolution(int taggedResolution) {
  if (taggedResolution <= 0) return 0;
  for (const int screen : kScreenResolutions) {
    if (taggedResolution == screen) return 0;
  }
  return taggedResolution;
}

int CredibleResolution(const OcrLayout& layout, int taggedResolution) {
  if (taggedResolution <= 0) return 0;
  std::vector<int> heights = LineHeights(layout);
  if (heights.empty()) return 0;
  const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
  std::nth_element(heights.begin(), middle, heights.end());
  const double median = *middle;
  if (median <= 0 || median * kPointsPerInch / taggedResolution >= kMinLinePoints) return 0;
  const long estimated = std::lround(median * kPointsPerInch / kBodyLinePoints);
  return static_cast<int>(std::clamp<long>(estimated, kMinResolution, kMaxResolution));
}

}  // namespace pixdoc::ocrengine
