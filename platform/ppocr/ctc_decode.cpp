/*
 * Takes each step's highest-scoring class, merges a repeat of the previous step's class into the
 * last entry and drops blanks.
 */
#include "platform/ppocr/ctc_decode.h"

#include <algorithm>

namespace pixdoc::ppocr {

std::vector<DecodedClass> GreedyDecode(const float* scores, int steps, int classes) {
  std::vector<DecodedClass> decoded;
  int previous = 0;
  for (int step = 0; step < steps; ++step) {
    const float* row = scores + static_cast<std::ptrdiff_t>(step) * classes;
    const int best = static_cast<int>(std::max_element(row, row + classes) - row);
    if (best != 0) {
      // A blank step resets previous, so steps of classes 5, 5, 0, 5 give two entries of class 5.
      if (best == previous && !decoded.empty()) {
        decoded.back().lastStep = step;
        decoded.back().confidence = std::max(decoded.back().confidence, row[best]);
      } else {
        decoded.push_back({best, step, step, row[best]});
      }
    }
    previous = best;
  }
  return decoded;
}

}  // namespace pixdoc::ppocr
