// The bounds every text layer keeps to, horizontal and vertical alike.
#pragma once

#include <algorithm>

namespace pixdoc::ocr {

// The largest font size (points) a word is given.
inline constexpr double kMaxFontSize = 200;

// The range of horizontal scaling (percent) the PDF library accepts.
inline constexpr double kMinScaling = 0.01;
inline constexpr double kMaxScaling = 100000;

// `percent` within the range the library accepts.
[[nodiscard]] inline double WithinScalingRange(double percent) {
  return std::clamp(percent, kMinScaling, kMaxScaling);
}

}  // namespace pixdoc::ocr
