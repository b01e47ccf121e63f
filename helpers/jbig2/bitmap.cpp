/*
 * Row-level Bitmap helpers: SetRun fills a clipped span with byte masks, RowEqualsPrevious
 * compares a row with the one above (white above row 0), and operator== compares size and all
 * bytes.
 */
#include "helpers/jbig2/bitmap.h"

#include <algorithm>
#include <cstring>

namespace pixdoc::jbig2 {

void Bitmap::SetRun(int y, int x0, int x1) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_ - 1);
  if (x0 > x1) return;
  uint8_t* row = Row(y);
  int b0 = x0 >> 3, b1 = x1 >> 3;
  // For x0 = 3, x1 = 10: b0 = 0, b1 = 1, first = 0x1F and last = 0xE0, so pixels 3..10 are set.
  uint8_t first = static_cast<uint8_t>(0xFF >> (x0 & 7));
  uint8_t last = static_cast<uint8_t>(0xFF << (7 - (x1 & 7)));
  if (b0 == b1) {
    row[b0] |= first & last;
    return;
  }
  row[b0] |= first;
  if (b1 > b0 + 1) std::memset(row + b0 + 1, 0xFF, b1 - b0 - 1);
  row[b1] |= last;
}

bool Bitmap::RowEqualsPrevious(int y) const {
  const size_t bytes = (width_ + 7) / 8;
  const uint8_t* row = Row(y);
  // Row 0 has no row above, so it counts as equal only when all white.
  if (y == 0) return std::all_of(row, row + bytes, [](uint8_t b) { return b == 0; });
  return std::memcmp(row, Row(y - 1), bytes) == 0;
}

bool Bitmap::operator==(const Bitmap& other) const {
  return width_ == other.width_ && height_ == other.height_ && data_ == other.data_;
}

}  // namespace pixdoc::jbig2
